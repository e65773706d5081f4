/*
 * Turns the caller's check parameters into an ordered list of fiscal tags and copies the quantity,
 * unit, processing mode and fraction into the code's record on the way. Optional parameters that
 * are absent add no tag, so the shortest list holds 2003 and 2102. A refused value throws from the
 * middle of the work, when the record may already be partly filled.
 */
#include "driver/protocol5/marking/marking_check_tags.h"

#include <cwchar>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/frame/operation_inputs.h"
#include "driver/params/property.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

Utils::CmdBuf oneByte(uint8_t value) { return Utils::CmdBuf(std::vector<uint8_t>{value}); }

[[noreturn]] void invalidFraction() { throw Utils::Exception(LIBPLIX_ERROR_INVALID_QUANTITY, L""); }

// A whole number spelled by the whole text, or a refusal.
uint64_t wholeNumber(const std::wstring& text) {
  // Eighteen digits stay below 10^18, so the sum cannot overflow uint64_t. The empty test also
  // refuses "/3" and "1/".
  if (text.empty() || text.size() > 18) invalidFraction();
  uint64_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') invalidFraction();
    value = value * 10 + static_cast<uint64_t>(c - L'0');
  }
  return value;
}

Utils::TLV fractionTag(const std::wstring& text) {
  const size_t slash = text.find(L'/');
  if (slash == std::wstring::npos || text.find(L'/', slash + 1) != std::wstring::npos) invalidFraction();
  const uint64_t numerator = wholeNumber(text.substr(0, slash));
  const uint64_t denominator = wholeNumber(text.substr(slash + 1));
  // The fraction is compared but not reduced: "2/4" passes and is sent as 2 and 4, while "0/3" and
  // "3/3" are refused.
  if (numerator == 0 || numerator >= denominator) invalidFraction();
  // The inner tags are encoded back to back and become the value of 1291: "1/2" gives the text in
  // 1292, then 1 in 1293 and 2 in 1294.
  Utils::CmdBuf value = Utils::TLV(1292, Utils::CmdBuf::fromString(Utils::Encodings::wstr_to_utf8(text))).encode();
  value.append(Utils::TLV(1293, Utils::Property::numberToArray(Utils::Number(numerator), false)).encode());
  value.append(Utils::TLV(1294, Utils::Property::numberToArray(Utils::Number(denominator), false)).encode());
  return Utils::TLV(1291, value);
}

}  // namespace

std::vector<Utils::TLV> buildMarkingCheckTags(const Utils::Properties& in, uint8_t plannedStatus,
                                              uint8_t processingMode, MarkingCode& record) {
  std::vector<Utils::TLV> tags;
  tags.emplace_back(2003, oneByte(plannedStatus));
  // The caller's quantity wins over the bundle count, so 1023 is added at most once.
  if (const Utils::Property* quantity = lastParam(in, LIBPLIX_PARAM_QUANTITY)) {
    record.quantity = Utils::Number::fromDouble(quantity->asDouble());
    tags.emplace_back(1023, Utils::Property::numberToArray(record.quantity, true));
  } else if (record.hasBundleCount) {
    tags.emplace_back(1023, Utils::Property::numberToArray(Utils::Number(record.bundleCount), true));
  }
  if (const Utils::Property* unit = lastParam(in, LIBPLIX_PARAM_MEASUREMENT_UNIT)) {
    // Tested at full width, since the cast to one byte below would turn 256 into 0.
    if (unit->asInteger() > 255) throw Utils::Exception(LIBPLIX_ERROR_INVALID_MEASUREMENT_UNIT, L"");
    record.measurementUnit = unit->asInteger();
    tags.emplace_back(2108, oneByte(static_cast<uint8_t>(unit->asInteger())));
  }
  record.processingMode = processingMode;
  tags.emplace_back(2102, oneByte(processingMode));
  if (const Utils::Property* fraction = lastParam(in, LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY)) {
    const std::wstring text = fraction->asString();
    tags.push_back(fractionTag(text));
    record.fractionalQuantity = text;
  }
  return tags;
}

}  // namespace Plix10::FiscalPrinter::Quen
