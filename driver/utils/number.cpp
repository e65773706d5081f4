/*
 * Implements decimal arithmetic over decNumber. Operations that can round work on their own copy
 * of the shared context, so a changed rounding mode or an error status ends with the call.
 * Copying, sign changes and trimming take no context and therefore do not round. Integer
 * conversions go through floor() and floorToInteger(), and comparisons through compare(), so the
 * rules for range and null are kept in one place each.
 */
#include "driver/utils/number.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <locale>
#include <sstream>

namespace Plix10::Utils {

namespace {

// Plain zero-initialised storage, ready before any dynamic initialiser runs.
std::atomic<int> g_initializerCount{0};

// decNumberToString needs digits + 14 characters.
constexpr size_t kTextSize = DECNUMDIGITS + 14;

std::string toSciString(const decNumber& n) {
  char text[kTextSize];
  decNumberToString(&n, text);
  return text;
}

// Touches finite zeros only; -5 and -Infinity keep their sign.
void clearZeroSign(decNumber& n) {
  if (decNumberIsZero(&n)) n.bits &= static_cast<uint8_t>(~DECNEG);
}

}  // namespace

// Plain data, zeroed before any constructor runs, so nothing later overwrites what the first
// NumberInitializer stores here.
decContext Number::m_context;

NumberInitializer::NumberInitializer() {
  // fetch_add returns the count before the increment, so just the first instance sees 0 and writes
  // the context.
  if (g_initializerCount.fetch_add(1) == 0) {
    decContextDefault(&Number::m_context, DEC_INIT_DECIMAL64);
    // The decimal64 defaults round half to even, so half-up has to be set after them.
    decContextSetRounding(&Number::m_context, DEC_ROUND_HALF_UP);
    // With no traps decNumber records errors in the status instead of raising SIGFPE.
    Number::m_context.traps = 0;
  }
}

decContext Number::context() {
  decContext ctx = m_context;
  // Starting clear lets fromString read the conditions of its own conversion alone.
  ctx.status = 0;
  return ctx;
}

Number::Number() { decNumberZero(&m_number); }

Number::Number(const std::string& text) : Number(fromString(text)) {}

// A null pointer is read as empty text, which is no number and so gives null.
Number::Number(const char* text) : Number(fromString(text ? text : "")) {}

Number::Number(int value) { decNumberFromInt32(&m_number, value); }

Number::Number(unsigned int value) { decNumberFromUInt32(&m_number, value); }

Number::Number(int64_t value) {
  // The magnitude of INT64_MIN does not fit int64_t, but fits uint64_t.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  *this = Number(magnitude);
  // Setting the sign bit directly involves no rounding. Zero does not come here, so the result is
  // never -0.
  if (value < 0) m_number.bits |= DECNEG;
}

Number::Number(uint64_t value) {
  // The shared context would round to 16 digits; this one holds all 20.
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  decContext ctx = context();
  ctx.digits = DECNUMDIGITS;
  decNumberFromString(&m_number, text, &ctx);
}

Number::Number(const Number& other) { decNumberCopy(&m_number, &other.m_number); }

Number& Number::operator=(const Number& other) {
  if (this != &other) decNumberCopy(&m_number, &other.m_number);
  return *this;
}

void Number::setZero() { decNumberZero(&m_number); }

void Number::setNull() {
  decNumberZero(&m_number);
  // On top of the cleared zero this is a quiet NaN without sign or payload.
  m_number.bits = DECNAN;
}

bool Number::isZero() const { return decNumberIsZero(&m_number); }

bool Number::isNull() const { return decNumberIsNaN(&m_number); }

int Number::exponent() const { return m_number.exponent; }

Number Number::fromString(const std::string& text, bool* ok) {
  Number result;
  decContext ctx = context();
  // Bad input still leaves a value: "abc" gives NaN and "1E+385" gives Infinity, both with an
  // error bit in the status.
  decNumberFromString(&result.m_number, text.c_str(), &ctx);
  if (ok) *ok = (ctx.status & DEC_Errors) == 0;
  return result;
}

Number Number::fromDouble(double value) {
  std::ostringstream out;
  // The classic locale keeps the point as decimal sign and adds no digit grouping; other text
  // would be a syntax error for fromString.
  out.imbue(std::locale::classic());
  // std::fixed uses the stream's default precision of 6: 73.15 becomes "73.150000", and 1e-7
  // becomes "0.000000".
  out << std::fixed << value;
  return fromString(out.str()).normalize();
}

std::string Number::toString() const {
  // Handled first so that a signalling, signed or payload-carrying NaN also reads plain "NaN".
  if (isNull()) return "NaN";
  return toSciString(normalize().m_number);
}

Number Number::operator+(const Number& rhs) const {
  Number result;
  decContext ctx = context();
  decNumberAdd(&result.m_number, &m_number, &rhs.m_number, &ctx);
  return result;
}

Number Number::operator-(const Number& rhs) const {
  Number result;
  decContext ctx = context();
  decNumberSubtract(&result.m_number, &m_number, &rhs.m_number, &ctx);
  return result;
}

Number Number::operator*(const Number& rhs) const {
  Number result;
  decContext ctx = context();
  decNumberMultiply(&result.m_number, &m_number, &rhs.m_number, &ctx);
  decNumberTrim(&result.m_number);
  return result;
}

Number Number::operator/(const Number& rhs) const {
  Number result;
  decContext ctx = context();
  decNumberDivide(&result.m_number, &m_number, &rhs.m_number, &ctx);
  decNumberTrim(&result.m_number);
  return result;
}

Number Number::operator%(const Number& rhs) const {
  Number result;
  decContext ctx = context();
  // The whole-number quotient has to fit the context's 16 digits; beyond that decNumber gives NaN.
  decNumberRemainder(&result.m_number, &m_number, &rhs.m_number, &ctx);
  decNumberTrim(&result.m_number);
  return result;
}

Number& Number::operator+=(const Number& rhs) {
  decContext ctx = context();
  // decNumber allows the result to share storage with its operands, so `a += a` works in place.
  decNumberAdd(&m_number, &m_number, &rhs.m_number, &ctx);
  return *this;
}

Number& Number::operator-=(const Number& rhs) {
  decContext ctx = context();
  decNumberSubtract(&m_number, &m_number, &rhs.m_number, &ctx);
  return *this;
}

Number& Number::operator*=(const Number& rhs) {
  decContext ctx = context();
  // Trimming beforehand decides the exponent of the result, which is not trimmed again: 1.50 *=
  // 2.0 is computed as 1.5 * 2.0 and stored as 3.00.
  decNumberTrim(&m_number);
  decNumberMultiply(&m_number, &m_number, &rhs.m_number, &ctx);
  return *this;
}

Number& Number::operator/=(const Number& rhs) {
  decContext ctx = context();
  decNumberTrim(&m_number);
  decNumberDivide(&m_number, &m_number, &rhs.m_number, &ctx);
  return *this;
}

Number Number::operator-() const {
  // An exact copy: negating through the context would round a 20-digit
  // integer to 16 digits.
  Number result;
  decNumberCopyNegate(&result.m_number, &m_number);
  clearZeroSign(result.m_number);
  return result;
}

Number Number::abs() const {
  Number result;
  decNumberCopyAbs(&result.m_number, &m_number);
  return result;
}

Number Number::normalize() const {
  Number result(*this);
  // Drops trailing zeros of the fraction, and all trailing zeros once the exponent is positive. A
  // zero gets exponent 0.
  decNumberTrim(&result.m_number);
  return result;
}

Number Number::pow(int n) const {
  // By squaring; the exponent is widened so that INT_MIN negates safely.
  struct Power {
    // An odd step only ever precedes a halving, so the depth stays near 60 at most. For e = 10 the
    // chain is 10, 5, 4, 2, 1.
    static Number of(const Number& base, int64_t e) {
      if (e < 0) return Number(1) / of(base, -e);
      if (e == 0) return Number(1);
      if (e == 1) return base;
      if (e % 2 != 0) return of(base, e - 1) * base;
      Number half = of(base, e / 2);
      return half * half;
    }
  };
  return Power::of(*this, n);
}

Number Number::round(int places) const {
  // Trimming makes the exponent show the decimals really in use: 73.100 counts as one decimal, not
  // three.
  Number trimmed = normalize();
  // A finite number with no more than `places` decimals is already rounded.
  // Taking it as it is also keeps a 20-digit integer exact and spares the
  // scaling below an overflow for numbers near the top of the range.
  if (decNumberIsFinite(&trimmed.m_number) &&
      static_cast<int64_t>(trimmed.m_number.exponent) >= -static_cast<int64_t>(places)) {
    clearZeroSign(trimmed.m_number);
    return trimmed;
  }
  // For 73.155 to 2 places: times 100 is 7315.5, rounded half up 7316, divided by 100 gives 73.16.
  // Negative places scale down: 1234 to -1 goes 123.4, 123, 1.23E+3. NaN and infinities pass
  // through these steps unchanged.
  Number scale = Number(10).pow(places);
  Number r(*this);
  r *= scale;
  decContext ctx = context();
  decNumberToIntegralValue(&r.m_number, &r.m_number, &ctx);
  r /= scale;
  // Rounding -0.004 to cents gives 0, never -0.
  clearZeroSign(r.m_number);
  return r;
}

Number Number::floor() const {
  Number result = normalize();
  // Toward minus infinity for this one operation only.
  decContext ctx = context();
  ctx.round = DEC_ROUND_FLOOR;
  // A number with a positive exponent is already whole and keeps its form, so 1E+3 does not become
  // 1000.
  decNumberToIntegralValue(&result.m_number, &result.m_number, &ctx);
  return result;
}

Number Number::integer() const { return floor(); }

// The remainder truncates toward zero while integer() floors: -12.345 gives -0.345 here and -13
// there.
Number Number::fractal() const { return *this % Number(1); }

// Null is no integer, because == is false for it.
bool Number::isInteger() const { return floor() == *this; }

int64_t Number::floorToInteger(bool* ok) const {
  Number f = floor();
  const decNumber& n = f.m_number;
  *ok = false;
  // The digit limit also protects the 10-byte buffer below, since decNumberGetBCD writes one byte
  // per digit. Ten digits cannot overflow int64_t.
  if (decNumberIsSpecial(&n) || n.exponent != 0 || n.digits > 10) return 0;
  uint8_t digits[10];
  decNumberGetBCD(&n, digits);
  int64_t value = 0;
  for (int i = 0; i < n.digits; ++i) value = value * 10 + digits[i];
  *ok = true;
  return decNumberIsNegative(&n) ? -value : value;
}

int32_t Number::toInt32() const {
  bool ok = false;
  int64_t v = floorToInteger(&ok);
  // The range is tested before the cast: 4294967295 passes floorToInteger but exceeds INT32_MAX,
  // so it gives 0.
  return ok && v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : 0;
}

uint32_t Number::toUInt32() const {
  bool ok = false;
  int64_t v = floorToInteger(&ok);
  return ok && v >= 0 && v <= UINT32_MAX ? static_cast<uint32_t>(v) : 0;
}

int64_t Number::toInt64() const {
  bool ok = false;
  int64_t v = floorToInteger(&ok);
  return ok ? v : 0;
}

uint64_t Number::toUInt64() const {
  bool ok = false;
  int64_t v = floorToInteger(&ok);
  return ok && v >= 0 ? static_cast<uint64_t>(v) : 0;
}

double Number::toDouble() const {
  if (!decNumberIsFinite(&m_number)) return 0;
  std::istringstream in(toString());
  in.imbue(std::locale::classic());
  double value = 0;
  // Decimal exponents reach +384 but a double ends near 1.8E+308; extraction fails above that and
  // the result is 0.
  if (!(in >> value)) return 0;
  return value;
}

namespace {

// decNumber's compare: -1, 0, 1, or NaN when either side is null.
decNumber compare(const decNumber& a, const decNumber& b, decContext ctx) {
  decNumber result;
  decNumberCompare(&result, &a, &b, &ctx);
  return result;
}

}  // namespace

bool Number::operator<(const Number& rhs) const {
  decNumber c = compare(m_number, rhs.m_number, context());
  // The NaN test is needed because a NaN can carry a sign bit: comparing -NaN with 5 would
  // otherwise read as less.
  return decNumberIsNegative(&c) && !decNumberIsNaN(&c);
}

bool Number::operator<=(const Number& rhs) const {
  decNumber c = compare(m_number, rhs.m_number, context());
  return (decNumberIsNegative(&c) && !decNumberIsNaN(&c)) || decNumberIsZero(&c);
}

// As the negation of <=, this holds both ways round when one side is null: NaN > 5 and 5 > NaN.
bool Number::operator>(const Number& rhs) const { return !(*this <= rhs); }

bool Number::operator>=(const Number& rhs) const { return !(*this < rhs); }

bool Number::operator==(const Number& rhs) const {
  decNumber c = compare(m_number, rhs.m_number, context());
  return decNumberIsZero(&c);
}

bool Number::operator!=(const Number& rhs) const { return !(*this == rhs); }

}  // namespace Plix10::Utils
