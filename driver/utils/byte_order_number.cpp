// The decimal forms of the byte-order utilities.

#include <cstdint>
#include <limits>
#include <string>

#include "driver/utils/byte_order.h"
#include "driver/utils/number.h"

namespace Plix10::Utils::NumberUtils {
namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Reads the integer part of a number's scientific text ("12.5", "1E+3",
// "-0.5", "1.5E+2", "NaN", "Infinity"). Works on narrow and wide texts.
template <typename Text>
uint64_t integerPartOf(const Text& text) {
  size_t i = 0;
  const size_t n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';

  // Coefficient digits and where the decimal point sits among them.
  std::basic_string<typename Text::value_type> digits;
  long pointAt = -1;
  for (; i < n; ++i) {
    if (isDigit(text[i])) {
      digits.push_back(text[i]);
    } else if (text[i] == '.' && pointAt < 0) {
      pointAt = static_cast<long>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return 0;  // NaN, Infinity or no number at all
  if (pointAt < 0) pointAt = static_cast<long>(digits.size());

  long exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
    if (i == n) return 0;
    for (; i < n && isDigit(text[i]); ++i) {
      // Any exponent beyond 40 already puts the value outside 64 bits or
      // below 1, so stop counting there.
      if (exponent < 1000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i != n) return 0;

  // Digits before the shifted point form the integer part; the fraction
  // after it is dropped.
  const long integerDigits = pointAt + exponent;
  if (integerDigits <= 0) return 0;
  if (negative) return 0;  // below zero: no unsigned value
  uint64_t value = 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (long d = 0; d < integerDigits; ++d) {
    const unsigned digit = d < static_cast<long>(digits.size()) ? static_cast<unsigned>(digits[d] - '0') : 0;
    if (value > (kMax - digit) / 10) return 0;  // above 2^64 - 1
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

Number bcd_bytes_to_number(const uint8_t* data, int size) {
  return Number(static_cast<uint64_t>(bcd_bytes_to_int(data, size)));
}

// Sums multiplied out to kopecks reach beyond the ten digits that
// Number::toUInt64 converts, so the value is read from the number's text.
// A fraction is dropped rather than turning the whole sum into 0, and a
// negative number gives 0 instead of wrapping around.
uint64_t numberToUInt64(const Number& number) { return integerPartOf(number.toString()); }

}  // namespace Plix10::Utils::NumberUtils
