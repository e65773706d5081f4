/*
 * Converts setting values between the register's field text and the caller's typed properties.
 * Reading decodes the text by the descriptor's type and then maps the result through the value
 * list, if there is one. Writing goes the other way in two calls: mapToDeviceValue must run first,
 * and its result is what encodeSettingValue turns into bytes.
 */
#include "driver/protocol5/settings/setting_value_codec.h"

#include <cwctype>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/settings/bit_fields.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// These numbers are compared with the descriptor's type, so they must not be renumbered. A type
// not listed here is refused in both directions.
enum SettingType {
  kNumber = 0,
  kBits = 3,
  kText = 4,
  kAddress = 10,
  kClicheLine = 15,
  kUtf8Text = 18,
  kColour = 22,
  kTimeOfDay = 23,
};

// Marked noreturn because the default branches of value-returning functions end in this call.
[[noreturn]] void noRule() { throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L""); }

// The register's answer is not to be trusted: anything but plain digits
// counts as 0, and so does a number too long for the field.
uint64_t unsignedDecimal(const std::wstring& text) {
  // Nineteen digits at most give 9999999999999999999, which still fits 64 unsigned bits, so the
  // loop below cannot overflow.
  if (text.empty() || text.size() > 19) return 0;
  uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    value = value * 10 + static_cast<uint64_t>(c - L'0');
  }
  return value;
}

std::wstring trimSpaces(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L' ');
  // A text of spaces alone becomes empty; without this check the substr below would start past the
  // end and throw.
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// 0xBBGGRR and 0xRRGGBB into each other; the highest byte is dropped.
uint32_t swapColour(uint32_t value) { return ((value & 0xFFu) << 16) | (value & 0xFF00u) | ((value >> 16) & 0xFFu); }

// A string property hands over its stored text directly; other types are formatted, so the integer
// 5 becomes "5".
std::wstring valueText(const Utils::Property& value) {
  if (const auto* text = dynamic_cast<const Utils::StringProperty*>(&value)) return text->str();
  return value.asString();
}

Utils::CmdBuf textOrNul(const std::wstring& text, Utils::Encodings::Encoding encoding) {
  Utils::CmdBuf bytes = Utils::CmdBuf::fromString(text, encoding);
  // The register takes an empty field as "leave it"; one NUL empties it.
  if (bytes.size() == 0) bytes = Utils::CmdBuf::fromString(std::string(1, '\0'));
  return bytes;
}

std::unique_ptr<Utils::Property> decodeRaw(const KKTParameter& descriptor, const std::wstring& raw, bool printable) {
  const int32_t id = LIBPLIX_PARAM_SETTING_VALUE;
  const uint64_t u = unsignedDecimal(raw);
  switch (descriptor.type) {
    case kNumber: {
      const int64_t signedValue = signedDecimal(raw);
      // The integer property is unsigned and cannot hold a negative number, so "-5" is answered as
      // the double -5.0.
      if (signedValue < 0)
        return std::make_unique<Utils::DoubleProperty>(id, static_cast<double>(signedValue), printable);
      return std::make_unique<Utils::IntegerProperty>(id, static_cast<uint32_t>(u), printable);
    }
    case kBits:
      // Cuts the field out of the whole word: with bits 4 to 6, the text "112" (binary 1110000)
      // gives 7.
      return std::make_unique<Utils::IntegerProperty>(
          id, fromBitsValue(static_cast<uint32_t>(u), descriptor.firstBit, descriptor.lastBit), printable);
    case kText:
    case kAddress:
    case kUtf8Text:
      return std::make_unique<Utils::StringProperty>(id, trimSpaces(raw), printable);
    // Unlike the other texts, this one keeps its outer spaces, since they are part of the line.
    case kClicheLine:
      return std::make_unique<Utils::StringProperty>(id, raw, printable);
    case kColour:
      return std::make_unique<Utils::IntegerProperty>(id, swapColour(static_cast<uint32_t>(u)), printable);
    case kTimeOfDay: {
      std::wstring text = raw;
      // "0905" becomes "09:05". A text shorter than two characters has no place for the colon and
      // stays as it is.
      if (text.size() >= 2) text.insert(2, L":");
      return std::make_unique<Utils::StringProperty>(id, text, printable);
    }
    default:
      noRule();
  }
}

// A null text in the first entry means that the descriptor has no list.
bool hasValueList(const KKTParameter& descriptor) { return descriptor.values[0].text != nullptr; }

}  // namespace

int64_t signedDecimal(const std::wstring& text) {
  if (!text.empty() && text[0] == L'-')
    return -static_cast<int64_t>(unsignedDecimal(text.substr(1)) & 0x7FFFFFFFFFFFFFFFull);
  // The mask clears the top bit, so the cast cannot give a negative result; only a leading minus
  // does.
  return static_cast<int64_t>(unsignedDecimal(text) & 0x7FFFFFFFFFFFFFFFull);
}

std::unique_ptr<Utils::Property> decodeSettingValue(const KKTParameter& descriptor, const std::wstring& raw) {
  const bool printable = !descriptor.secret;
  std::unique_ptr<Utils::Property> value = decodeRaw(descriptor, raw, printable);
  if (!hasValueList(descriptor)) return value;
  // The list is matched against the decoded value, so for a bit field its entries hold the field's
  // own number and not the whole word.
  const auto deviceValue = static_cast<int32_t>(value->asInteger());
  for (const KKTParameter::Value& entry : descriptor.values) {
    // Key -1 ends the list. A value with no entry before it is returned as read.
    if (entry.key == -1) break;
    if (entry.deviceValue == deviceValue)
      return std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SETTING_VALUE, entry.key, printable);
  }
  return value;
}

std::unique_ptr<Utils::Property> mapToDeviceValue(const KKTParameter& descriptor, const Utils::Property& value) {
  if (hasValueList(descriptor)) {
    const auto key = static_cast<int32_t>(value.asInteger());
    for (const KKTParameter::Value& entry : descriptor.values) {
      if (entry.key == -1) break;
      if (entry.key == key)
        return std::make_unique<Utils::IntegerProperty>(value.id(), static_cast<uint32_t>(entry.deviceValue),
                                                        value.isPrintable());
    }
  }
  // The result is a separate copy in every case, so the caller's property is neither changed nor
  // taken over.
  return std::unique_ptr<Utils::Property>(value.copy());
}

Utils::CmdBuf encodeSettingValue(const KKTParameter& descriptor, const Utils::Property& value, uint32_t currentWord) {
  using Utils::Encodings;
  switch (descriptor.type) {
    case kNumber:
      return Utils::CmdBuf::fromString(valueText(value), Encodings::Utf8);
    case kBits: {
      const uint32_t field = value.asInteger();
      // `currentWord` must be the word the register holds now, because its other bits are sent
      // back with the field. Writing 1 to bit 1 of 0xF0 sends 242, which is 0xF2.
      if (!ifValidBitsSettings(field, descriptor.firstBit, descriptor.lastBit))
        throw Utils::Exception(LIBPLIX_ERROR_INVALID_SETTING_VALUE, L"");
      return Utils::CmdBuf::fromNumberString(toBitsValue(field, currentWord, descriptor.firstBit, descriptor.lastBit));
    }
    case kText:
    case kAddress:
      return textOrNul(valueText(value), Encodings::Cp866);
    case kClicheLine:
      // An empty line stays empty here, with no NUL put in its place.
      return Utils::CmdBuf::fromString(valueText(value), Encodings::Utf8);
    case kUtf8Text:
      return textOrNul(valueText(value), Encodings::Utf8);
    case kColour:
      return Utils::CmdBuf::fromNumberString(swapColour(value.asInteger()));
    case kTimeOfDay: {
      std::wstring text;
      for (wchar_t c : valueText(value)) {
        if (c != L':') text += c;
      }
      // Restores a leading zero lost from the hour: "9:05" becomes "905" and then "0905".
      if (text.size() < 4) text.insert(0, 4 - text.size(), L'0');
      return Utils::CmdBuf::fromString(text, Encodings::Utf8);
    }
    default:
      noRule();
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
