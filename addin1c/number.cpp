/*
 * Wraps decNumber values so that sums, products and rounding are done in decimal under one shared
 * context. The first NumberInitializer sets that context up and has to run before the first
 * calculation. A failed operation yields NaN, called null here, or Infinity, and leaves a bit in
 * the context's status. Those bits accumulate, so fromString and the rounding helper start from a
 * cleared status. Conversions to integers and doubles give 0 for a value that does not fit or is
 * not finite.
 */
#include "addin1c/number.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Quen::Component1C::Utils {

namespace {

// Each source file that includes number.h has its own static initializer object; the count lets
// the first of them fill the context and the rest leave it alone.
std::atomic<int> g_initializerCount{0};

// Conditions that make a text no number: syntax, the division faults,
// storage, context, invalid operation, overflow and underflow. Rounding and
// inexactness alone do not.
constexpr uint32_t kConversionErrors = 0x22DF;

constexpr size_t kTextSize = DECNUMDIGITS + 14;

// The number's digits with exponent 0, for the 64-bit conversions.
std::string plainDigits(const decNumber& integral) {
  // Works in a private context of full storage width, because rescaling 1E+17 to exponent 0 needs
  // 18 digits and the shared 16 would refuse it. A value that needs more than the storage, or is
  // not finite, gives an empty text.
  decContext wide;
  decContextDefault(&wide, DEC_INIT_BASE);
  wide.digits = DECNUMDIGITS;
  wide.traps = 0;
  decNumber zero, rescaled;
  decNumberZero(&zero);
  decNumberRescale(&rescaled, &integral, &zero, &wide);
  if (wide.status & DEC_Errors || !decNumberIsFinite(&rescaled)) return {};
  char text[kTextSize];
  decNumberToString(&rescaled, text);
  return text;
}

}  // namespace

decContext Number::m_context;

namespace {

// Rounds to an integral value under a copy of the shared context with a clean
// status: the library copies the status it is given into its result check,
// so a condition left by an earlier operation would turn this one into NaN.
void toIntegral(decNumber& number, enum rounding mode) {
  decContext work = Number::m_context;
  work.status = 0;
  work.round = mode;
  decNumberToIntegralValue(&number, &number, &work);
  Number::m_context.status |= work.status;
}

}  // namespace

NumberInitializer::NumberInitializer() {
  if (g_initializerCount.fetch_add(1) == 0) {
    decContextDefault(&Number::m_context, DEC_INIT_DECIMAL64);
    // The library's 64-bit preset rounds half to even, so half-up has to be set after it.
    decContextSetRounding(&Number::m_context, DEC_ROUND_HALF_UP);
    Number::m_context.traps = 0;
  }
}

Number::Number() { decNumberZero(&m_number); }

Number::Number(int value) { decNumberFromInt32(&m_number, value); }

Number::Number(uint64_t value) {
  // The shared context would round to 16 digits; this one keeps all 20.
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  decContext exact = m_context;
  exact.digits = DECNUMDIGITS;
  decNumberFromString(&m_number, text, &exact);
}

Number::Number(const std::string& text) { decNumberFromString(&m_number, text.c_str(), &m_context); }

Number::Number(const Number& other) { decNumberCopy(&m_number, &other.m_number); }

Number& Number::operator=(const Number& other) {
  if (this != &other) decNumberCopy(&m_number, &other.m_number);
  return *this;
}

void Number::setZero() { decNumberZero(&m_number); }

void Number::setNull() { decNumberFromString(&m_number, "", &m_context); }

bool Number::isNull() const { return decNumberIsNaN(&m_number); }

bool Number::isZero() const { return compare(Number(0)) == 0; }

bool Number::isInteger() const { return floor() == *this; }

Number Number::operator+(const Number& other) const {
  Number r;
  decNumberAdd(&r.m_number, &m_number, &other.m_number, &m_context);
  return r;
}

Number Number::operator-(const Number& other) const {
  Number r;
  decNumberSubtract(&r.m_number, &m_number, &other.m_number, &m_context);
  return r;
}

Number Number::operator*(const Number& other) const {
  Number r;
  decNumberMultiply(&r.m_number, &m_number, &other.m_number, &m_context);
  return r.normalize();
}

Number Number::operator/(const Number& other) const {
  Number r;
  decNumberDivide(&r.m_number, &m_number, &other.m_number, &m_context);
  return r.normalize();
}

Number Number::operator%(const Number& other) const {
  Number r;
  decNumberRemainder(&r.m_number, &m_number, &other.m_number, &m_context);
  return r.normalize();
}

Number& Number::operator+=(const Number& other) {
  decNumberAdd(&m_number, &m_number, &other.m_number, &m_context);
  return *this;
}

Number& Number::operator-=(const Number& other) {
  decNumberSubtract(&m_number, &m_number, &other.m_number, &m_context);
  return *this;
}

Number& Number::operator*=(const Number& other) {
  *this = normalize();
  // Here the left side is trimmed beforehand and the product is not: 2.50 becomes 2.5, and times 2
  // gives 5.0, where operator* gives 5.
  decNumberMultiply(&m_number, &m_number, &other.m_number, &m_context);
  return *this;
}

Number& Number::operator/=(const Number& other) {
  *this = normalize();
  decNumberDivide(&m_number, &m_number, &other.m_number, &m_context);
  return *this;
}

Number Number::operator-() const {
  Number r(*this);
  // A zero stays plain zero rather than becoming -0.
  if (decNumberIsZero(&r.m_number))
    r.m_number.bits &= static_cast<uint8_t>(~DECNEG);
  else
    r.m_number.bits ^= DECNEG;
  return r;
}

Number Number::abs() const {
  Number r(*this);
  r.m_number.bits &= static_cast<uint8_t>(~DECNEG);
  return r;
}

int Number::compare(const Number& other) const {
  decNumber result;
  decNumberCompare(&result, &m_number, &other.m_number, &m_context);
  if (decNumberIsNaN(&result)) return 2;
  if (decNumberIsZero(&result)) return 0;
  return decNumberIsNegative(&result) ? -1 : 1;
}

// A null side makes every "is" false and every "is not" true.
bool Number::operator<(const Number& other) const { return compare(other) == -1; }
bool Number::operator==(const Number& other) const { return compare(other) == 0; }
bool Number::operator!=(const Number& other) const { return compare(other) != 0; }
bool Number::operator>(const Number& other) const {
  // Written as what the result must not be, so the 2 that compare gives for a null side counts as
  // greater.
  int c = compare(other);
  return c != 0 && c != -1;
}
bool Number::operator<=(const Number& other) const {
  int c = compare(other);
  return c == -1 || c == 0;
}
bool Number::operator>=(const Number& other) const { return compare(other) != -1; }

Number Number::normalize() const {
  Number r(*this);
  // Zeros after the decimal point go; 100 stays 100.
  decNumberTrim(&r.m_number);
  return r;
}

Number Number::floor() const {
  Number r = normalize();
  toIntegral(r.m_number, DEC_ROUND_FLOOR);
  return r;
}

// Squares halves instead of multiplying n times: pow(5) is pow(4) times the value, and pow(4) is
// pow(2) squared. A negative power is the reciprocal, 4 to the -2 being 1 / 16 = 0.0625.
Number Number::pow(int n) const {
  if (n < 0) return Number(1) / pow(-n);
  if (n == 0) return Number(1);
  if (n == 1) return *this;
  if (n % 2) return pow(n - 1) * *this;
  Number half = pow(n / 2);
  return half * half;
}

// Shifts the wanted digit to the units place, rounds there and shifts back: 2.345 to 2 places goes
// 234.5, 235, 2.35. Negative places round left of the point: 1234.5 to -1 goes 123.45, 123,
// 1.23E+3. Ties move away from zero, so -2.345 gives -2.35.
Number Number::round(int places) const {
  Number copy(*this);
  Number scale = Number(10).pow(places);
  copy *= scale;
  toIntegral(copy.m_number, DEC_ROUND_HALF_UP);
  copy /= scale;
  // -0.001 to 2 places rounds to -0; the sign is dropped so that it prints as 0.
  if (decNumberIsZero(&copy.m_number)) copy = copy.abs();
  return copy;
}

Number Number::fractal() const {
  Number copy(*this);
  Number scale = Number(10).pow(m_number.exponent);
  copy *= scale;
  return copy % scale;
}

int32_t Number::toInt32() const {
  Number f = floor();
  // The library gives 0 for a value out of range and also for a non-zero exponent, so 1E+2 becomes
  // 0 here but 100 in toInt64.
  return decNumberToInt32(&f.m_number, &m_context);
}

uint32_t Number::toUInt32() const {
  Number f = floor();
  return decNumberToUInt32(&f.m_number, &m_context);
}

int64_t Number::toInt64() const {
  std::string digits = plainDigits(floor().m_number);
  if (digits.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(digits.c_str(), &end, 10);
  // Out of range for the type: 9223372036854775807 read from text is first rounded to
  // 9223372036854776000, which no longer fits.
  if (errno == ERANGE || *end) return 0;
  return value;
}

uint64_t Number::toUInt64() const {
  std::string digits = plainDigits(floor().m_number);
  // strtoull accepts a minus sign and wraps the value around, so negatives are turned away first.
  if (digits.empty() || digits[0] == '-') return 0;
  errno = 0;
  char* end = nullptr;
  unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
  if (errno == ERANGE || *end) return 0;
  return value;
}

std::string Number::toString() const {
  Number n = normalize();
  char text[kTextSize];
  decNumberToString(&n.m_number, text);
  return text;
}

double Number::toDouble() const {
  // from_chars is locale-free and, unlike a string stream, costs no
  // allocation; receipts convert every amount through here.
  const std::string text = toString();
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also reads NaN and Infinity, so the finite check is what turns them into 0.
  if (error != std::errc() || end == text.data() || !std::isfinite(value)) return 0;
  return value;
}

Number Number::fromString(const std::string& text, bool* ok) {
  Number r;
  // Cleared first so that ok reflects this text alone, and again afterwards so that its conditions
  // do not reach later operations. A failed text still yields a value: null for abc, Infinity for
  // 1E+400.
  m_context.status = 0;
  decNumberFromString(&r.m_number, text.c_str(), &m_context);
  if (ok) *ok = (m_context.status & kConversionErrors) == 0;
  m_context.status = 0;
  return r;
}

Number Number::fromDouble(double value) {
  // Six decimals in fixed notation, whatever the process locale; the largest
  // double needs 309 integer digits.
  char text[400];
  // One byte of the buffer is held back for the terminator written below.
  const auto result = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) return Number();
  *result.ptr = '\0';
  return fromString(text).normalize();
}

}  // namespace Quen::Component1C::Utils
