#include "driver/params/property.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/utils/hex_text.h"
#include "driver/utils/time_utils.h"

namespace Plix10::Utils {
namespace {

// The whole non-negative integer a number holds, exact over the 64-bit range
// (sums of more than ten digits must not become 0 on their way to the fiscal
// storage); 0 for anything else.
uint64_t wholeValue(const Number& number) {
  if (number.isNull() || !number.isInteger()) return 0;
  const std::string text = number.toString();
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

void appendLittleEndian(std::vector<uint8_t>& bytes, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// --- Property ---------------------------------------------------------------

int32_t Property::copyOut(const std::vector<uint8_t>& bytes, uint8_t* buffer, int32_t size) {
  const int32_t count = static_cast<int32_t>(bytes.size());
  const int32_t n = std::min(count, std::max<int32_t>(size, 0));
  if (buffer && n > 0) std::memcpy(buffer, bytes.data(), static_cast<size_t>(n));
  return count;
}

CmdBuf Property::asArray() const {
  CmdBuf buffer(128);
  int32_t count = asArray(buffer.data(), 128);
  if (count > 128) {
    buffer.resize(static_cast<size_t>(count));
    count = asArray(buffer.data(), count);
  }
  buffer.resize(static_cast<size_t>(std::max<int32_t>(count, 0)));
  return buffer;
}

CmdBuf Property::asArrayWithEncoding(Encodings::Encoding) const { return asArray(); }

Number Property::asNumber() const { return Number::fromString(Encodings::wstr_to_utf8(asString())); }

Number Property::asMoney() const { return asNumber().round(2); }

std::wstring Property::printableText() const { return asString(); }

std::vector<uint8_t> Property::numberToArray(const Number& number, bool forceFraction) {
  const Number m = number.normalize();
  std::vector<uint8_t> bytes;
  if (!forceFraction && m.isInteger()) {
    appendLittleEndian(bytes, wholeValue(m));
  } else {
    const int places = m.exponent() < 0 ? -m.exponent() : 0;
    bytes.push_back(static_cast<uint8_t>(places));
    appendLittleEndian(bytes, wholeValue(places ? m * Number(10).pow(places) : m));
  }
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  if (bytes.empty()) bytes.push_back(0x00);
  return bytes;
}

// --- IntegerProperty ------------------------------------------------------------

std::wstring IntegerProperty::asString() const { return std::to_wstring(value_); }

int32_t IntegerProperty::asArray(uint8_t* buffer, int32_t size) const {
  return copyOut(numberToArray(Number(static_cast<uint64_t>(value_)), false), buffer, size);
}

Property* IntegerProperty::copy() const { return new IntegerProperty(id(), value_, isPrintable(), isUser()); }

// --- DoubleProperty -------------------------------------------------------------

uint32_t DoubleProperty::asInteger() const {
  // An unsigned conversion, so 2147483648.0 and up stay exact; out of range
  // gives 0 rather than undefined behaviour.
  if (!(value_ > -1.0 && value_ < 4294967296.0)) return 0;
  return static_cast<uint32_t>(value_);
}

time_t DoubleProperty::asTime_t() const {
  if (!(value_ > -9.2e18 && value_ < 9.2e18)) return 0;
  return static_cast<time_t>(value_);
}

bool DoubleProperty::asBool() const { return !Number::fromDouble(value_).isZero(); }

std::wstring DoubleProperty::asString() const {
  // The six-decimal text rounded to 16 significant digits; only fractional
  // zeros are dropped, so from 10^16 up the 16 digits stay in exponent form
  // (1e16 shows as 1.000000000000000E+16, not 1E+16).
  // Six decimals with a point whatever the host's locale, as a classic
  // stream writes them, without building a stream for every value logged.
  char fixed[400];  // the largest double has 309 integer digits
  const auto written = std::to_chars(fixed, fixed + sizeof(fixed), value_, std::chars_format::fixed, 6);
  const Number rounded = Number::fromString(std::string(fixed, written.ptr));
  decNumber digits = rounded.exponent() <= 0 ? rounded.normalize().value() : rounded.value();
  char text[DECNUMDIGITS + 14];
  decNumberToString(&digits, text);
  return Encodings::utf8_to_wstr(text);
}

int32_t DoubleProperty::asArray(uint8_t* buffer, int32_t size) const {
  return copyOut(numberToArray(Number::fromDouble(value_), false), buffer, size);
}

Property* DoubleProperty::copy() const { return new DoubleProperty(id(), value_, isPrintable(), isUser()); }

// --- BoolProperty ---------------------------------------------------------------

int32_t BoolProperty::asArray(uint8_t* buffer, int32_t size) const {
  return copyOut({static_cast<uint8_t>(value_ ? 0x01 : 0x00)}, buffer, size);
}

Property* BoolProperty::copy() const { return new BoolProperty(id(), value_, isPrintable(), isUser()); }

// --- DateTimeProperty -------------------------------------------------------------

std::wstring DateTimeProperty::asString() const {
  const struct tm fields = TimeUtils::timeToTm(value_);
  char text[20];
  if (std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &fields) == 0) return std::wstring();
  return Encodings::utf8_to_wstr(text);
}

int32_t DateTimeProperty::asArray(uint8_t* buffer, int32_t size) const {
  return copyOut(numberToArray(Number(static_cast<int64_t>(value_)), false), buffer, size);
}

Property* DateTimeProperty::copy() const { return new DateTimeProperty(id(), value_, isPrintable(), isUser()); }

// --- StringProperty ---------------------------------------------------------------

Number StringProperty::number() const { return Number::fromString(Encodings::wstr_to_utf8(value_)); }

uint32_t StringProperty::asInteger() const { return number().toUInt32(); }

time_t StringProperty::asTime_t() const { return number().toInt32(); }

double StringProperty::asDouble() const { return number().toDouble(); }

bool StringProperty::asBool() const { return !number().isZero(); }

int32_t StringProperty::asArray(uint8_t* buffer, int32_t size) const {
  return copyOut(StringUtils::stringToArray(value_, L" "), buffer, size);
}

CmdBuf StringProperty::asArrayWithEncoding(Encodings::Encoding encoding) const {
  switch (encoding) {
    case Encodings::Cp866:
    case Encodings::Cp1251:
    case Encodings::Utf8:
    case Encodings::DevicePageA: {
      const std::string bytes = Encodings::to_char(value_, encoding);
      return CmdBuf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    default:
      return CmdBuf();  // no encoder for this page
  }
}

Property* StringProperty::copy() const { return new StringProperty(id(), value_, isPrintable(), isUser()); }

// --- JsonProperty -------------------------------------------------------------------

JsonProperty::JsonProperty(int32_t id, const Json::Value& value, bool printable, bool user)
    : StringProperty(id, JsonUtils::jsonToStringFast(value), printable, user) {}

std::wstring JsonProperty::printableText() const {
  if (str().empty()) return std::wstring();
  // Whatever the reader built before it stopped is shown; a text that is no
  // JSON at all leaves the root null, which writes as nothing.
  Json::Value root;
  JsonUtils::parseJson(Encodings::wstr_to_utf8(str()), root);
  return JsonUtils::jsonToStringStyled(root);
}

Property* JsonProperty::copy() const { return new StringProperty(id(), str(), isPrintable(), isUser()); }

}  // namespace Plix10::Utils
