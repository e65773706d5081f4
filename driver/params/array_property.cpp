/*
 * Turns stored parameter bytes into numbers and text. The base class owns the bytes and gives the
 * default readings: little-endian integer, scaled decimal and hexadecimal text. The sub-types
 * override only the readings that differ, and log text stays hexadecimal unless a sub-type
 * replaces it. Each copy builds a new object of its own sub-type from the same bytes and flags.
 */
#include "driver/params/array_property.h"

#include <algorithm>
#include <sstream>

#include "driver/utils/hex_text.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Utils {
namespace {

std::wstring cp866(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return std::wstring();
  return CmdBuf(bytes).asString(Encodings::Cp866);
}

// Whole-text reading of a stream: leading white space is skipped, nothing
// may follow the number.
template <typename T>
T readWhole(const std::wstring& text) {
  std::wistringstream stream(text);
  T value{};
  stream >> value;
  // Reading the last digit must reach the end of the text, so "42 " gives 0 because of its
  // trailing space; an overflowing number fails as well.
  if (stream.fail() || !stream.eof()) return T{};
  return value;
}

}  // namespace

BaseArrayProperty::BaseArrayProperty(int32_t id, const uint8_t* data, int32_t length, bool printable, bool user)
    : Property(id, printable, user) {
  if (data && length > 0) bytes_.assign(data, data + length);
}

BaseArrayProperty::BaseArrayProperty(int32_t id, const CmdBuf& bytes, bool printable, bool user)
    : Property(id, printable, user), bytes_(bytes.begin(), bytes.end()) {}

uint32_t BaseArrayProperty::asInteger() const {
  uint32_t value = 0;
  const size_t n = std::min<size_t>(bytes_.size(), 4);
  for (size_t i = 0; i < n; ++i) value |= static_cast<uint32_t>(bytes_[i]) << (8 * i);
  return value;
}

double BaseArrayProperty::asDouble() const {
  if (bytes_.size() < 2) return 0.0;
  uint64_t digits = 0;
  // Digits come from bytes 1 to 8 only, since a ninth would shift a 64-bit value by 64, which is
  // undefined. For 02 93 1C the digits are 0x1C93 = 7315, and two decimal places make 73.15.
  for (size_t i = 1; i < bytes_.size() && i <= 8; ++i) digits |= static_cast<uint64_t>(bytes_[i]) << (8 * (i - 1));
  Number value(digits);
  if (bytes_[0] != 0) value = value / Number(10).pow(bytes_[0]);
  return value.toDouble();
}

std::wstring BaseArrayProperty::hexText(size_t limit) const {
  if (bytes_.empty()) return std::wstring();
  const size_t n = std::min(bytes_.size(), limit);
  std::wstring text = StringUtils::arrayToString(bytes_.data(), static_cast<uint32_t>(n), L" ");
  if (bytes_.size() > limit) text += L" ...";
  return text;
}

std::wstring BaseArrayProperty::asString() const { return hexText(bytes_.size()); }

int32_t BaseArrayProperty::asArray(uint8_t* buffer, int32_t size) const { return copyOut(bytes_, buffer, size); }

std::wstring BaseArrayProperty::printableText() const { return hexText(128); }

// The caller owns the returned object.
Property* ArrayProperty::copy() const { return new ArrayProperty(id(), getArray(), isPrintable(), isUser()); }

std::wstring FNArrayProperty::asString() const { return cp866(bytes()); }
Property* FNArrayProperty::copy() const { return new FNArrayProperty(id(), getArray(), isPrintable(), isUser()); }

std::wstring Quen2FNArrayProperty::asString() const {
  if (bytes().empty()) return std::wstring();
  return CmdBuf(bytes()).asString(Encodings::DevicePageA);
}
// The limit equals the size, so the text is never cut and gets no " ..." mark.
std::wstring Quen2FNArrayProperty::printableText() const { return hexText(bytes().size()); }
Property* Quen2FNArrayProperty::copy() const {
  return new Quen2FNArrayProperty(id(), getArray(), isPrintable(), isUser());
}

double VLNProperty::asDouble() const {
  if (bytes().empty()) return 0.0;
  uint64_t kopecks = 0;
  // 10 27 reads as 0x2710 = 10000 kopecks, or 100.0 roubles; bytes after the eighth are ignored.
  // Unlike in the base reading, byte 0 is a digit here, not a scale.
  for (size_t i = 0; i < bytes().size() && i < 8; ++i) kopecks |= static_cast<uint64_t>(bytes()[i]) << (8 * i);
  return (Number(kopecks) / Number(100)).round(2).toDouble();
}
Property* VLNProperty::copy() const { return new VLNProperty(id(), getArray(), isPrintable(), isUser()); }

std::wstring MACProperty::asString() const {
  // Never past the bytes there are: a short value shows what it has.
  const size_t n = std::min<size_t>(bytes().size(), 6);
  return StringUtils::arrayToString(bytes().data(), static_cast<uint32_t>(n), L":");
}
Property* MACProperty::copy() const { return new MACProperty(id(), getArray(), isPrintable(), isUser()); }

std::wstring ScriptResultProperty::asString() const { return cp866(bytes()); }
Property* ScriptResultProperty::copy() const {
  return new ScriptResultProperty(id(), getArray(), isPrintable(), isUser());
}

std::wstring CommandResultProperty::asString() const { return cp866(bytes()); }
// Parses the text, not the raw bytes: "0012" gives 12, "12.5" gives 0 because the point is left
// over, and "-5" wraps to 4294967291.
uint32_t CommandResultProperty::asInteger() const { return readWhole<unsigned int>(asString()); }
time_t CommandResultProperty::asTime_t() const { return readWhole<long>(asString()); }
// Goes through Number rather than readWhole, so "12.5" keeps its fraction here although asInteger
// gives 0 for it.
double CommandResultProperty::asDouble() const {
  return Number::fromString(Encodings::to_char(asString(), Encodings::Utf8)).toDouble();
}
Property* CommandResultProperty::copy() const {
  return new CommandResultProperty(id(), getArray(), isPrintable(), isUser());
}

}  // namespace Plix10::Utils
