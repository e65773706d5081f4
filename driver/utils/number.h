// The decimal number in which the driver keeps sums, prices, quantities and
// tax amounts: 73.15 stays 73.15 and never becomes a binary approximation.
// Arithmetic is done by decNumber under one shared decimal64 context with
// half-up rounding and no traps, so no operation ever throws.
#pragma once

#include <cstdint>
#include <string>

// Room for twenty digits, so that every 64-bit integer is held exactly while
// the arithmetic itself rounds to the context's sixteen.
#ifndef DECNUMDIGITS
#define DECNUMDIGITS 20
#endif
#include <decNumber.h>

static_assert(DECNUMDIGITS >= 20, "decNumber.h was included before number.h with too few digits");

namespace Plix10::Utils {

class NumberInitializer;

class Number {
 public:
  Number();  // zero
  // The text in decNumber's numeric-string syntax, rounded to the context;
  // anything else gives null.
  explicit Number(const std::string& text);
  explicit Number(const char* text);
  Number(int value);
  Number(unsigned int value);
  Number(int64_t value);
  Number(uint64_t value);  // exact over the whole range
  Number(const Number& other);
  Number& operator=(const Number& other);

  void setZero();
  void setNull();
  bool isZero() const;  // false for null
  bool isNull() const;  // NaN, quiet or signalling
  int exponent() const;

  // `ok`, when given, is false when the conversion raised an error condition
  // (syntax, overflow, underflow, ...); rounding to 16 digits is no error.
  static Number fromString(const std::string& text, bool* ok = nullptr);
  // The double written with six decimals, read back and normalized.
  static Number fromDouble(double value);

  // Normalized, in scientific-string form: 73.15, 100, -0.5, 1E+3, "NaN".
  std::string toString() const;

  Number operator+(const Number& rhs) const;  // not normalized
  Number operator-(const Number& rhs) const;  // not normalized
  Number operator*(const Number& rhs) const;  // normalized
  Number operator/(const Number& rhs) const;  // normalized
  Number operator%(const Number& rhs) const;  // normalized, sign of *this
  Number& operator+=(const Number& rhs);
  Number& operator-=(const Number& rhs);
  Number& operator*=(const Number& rhs);  // normalizes *this first
  Number& operator/=(const Number& rhs);  // normalizes *this first
  Number operator-() const;               // -0 gives +0

  Number abs() const;
  Number normalize() const;  // 73.150 -> 73.15, 100 stays 100, 100E+1 -> 1E+3
  Number pow(int n) const;
  Number round(int places) const;  // half up; never gives -0
  Number floor() const;
  Number integer() const;  // same as floor()
  // The fractional part: the number minus its integer part taken toward
  // zero, with the number's sign (12.345 -> 0.345, -12.345 -> -0.345).
  Number fractal() const;
  bool isInteger() const;

  // The floor, when it has exponent 0, at most ten digits and fits the
  // target type; otherwise 0.
  int32_t toInt32() const;
  uint32_t toUInt32() const;
  int64_t toInt64() const;
  uint64_t toUInt64() const;
  double toDouble() const;  // 0 for null and infinities

  // Values, not forms: 1.50 == 1.5. With a null operand <, <= and == are
  // false and >, >= and != are true.
  bool operator<(const Number& rhs) const;
  bool operator<=(const Number& rhs) const;
  bool operator>(const Number& rhs) const;
  bool operator>=(const Number& rhs) const;
  bool operator==(const Number& rhs) const;
  bool operator!=(const Number& rhs) const;

  const decNumber& value() const { return m_number; }

 private:
  friend class NumberInitializer;

  // A private copy of the shared context for one operation, so that the
  // status bits decNumber sets never reach another thread.
  static decContext context();
  int64_t floorToInteger(bool* ok) const;

  decNumber m_number;

  // Set up once by the first NumberInitializer; read-only afterwards.
  static decContext m_context;
};

// One instance lives in every unit that includes this header; the first one
// constructed sets up the shared context, so it is ready before any static
// initialiser computes with numbers.
class NumberInitializer {
 public:
  NumberInitializer();
  ~NumberInitializer() {}
};

static NumberInitializer s_numberInitializer;

}  // namespace Plix10::Utils
