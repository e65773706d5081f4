// The add-in's decimal number between 1C's decimal texts and the driver's
// doubles: sums, prices and quantities are computed in decimal. decNumber
// under one shared context: 16 digits, half-up, exponents -383 to 384,
// clamping on, no traps, so no operation throws.
#pragma once

#include <cstdint>
#include <string>

// Twenty digits of storage, so that every unsigned 64-bit value is held
// exactly while the arithmetic rounds to the context's sixteen.
#ifndef DECNUMDIGITS
#define DECNUMDIGITS 20
#endif
#include <decNumber.h>

static_assert(DECNUMDIGITS >= 20, "decNumber.h was included before number.h with too few digits");

namespace Quen::Component1C::Utils {

class Number {
 public:
  Number();  // zero
  Number(int value);
  Number(uint64_t value);                    // exact over the whole range
  explicit Number(const std::string& text);  // malformed: null
  Number(const Number& other);
  Number& operator=(const Number& other);

  void setZero();
  void setNull();
  bool isNull() const;
  bool isZero() const;
  int exponent() const { return m_number.exponent; }
  bool isInteger() const;

  Number operator+(const Number& other) const;
  Number operator-(const Number& other) const;
  Number operator*(const Number& other) const;
  Number operator/(const Number& other) const;
  Number operator%(const Number& other) const;
  Number& operator+=(const Number& other);
  Number& operator-=(const Number& other);
  Number& operator*=(const Number& other);
  Number& operator/=(const Number& other);
  Number operator-() const;
  Number abs() const;

  bool operator<(const Number& other) const;
  bool operator==(const Number& other) const;
  bool operator!=(const Number& other) const;
  bool operator>(const Number& other) const;
  bool operator<=(const Number& other) const;
  bool operator>=(const Number& other) const;

  Number normalize() const;
  Number floor() const;
  Number integer() const { return floor(); }
  Number pow(int n) const;
  Number round(int places) const;
  Number fractal() const;

  int32_t toInt32() const;
  uint32_t toUInt32() const;
  // The integer part when it fits the type, else 0.
  int64_t toInt64() const;
  uint64_t toUInt64() const;
  std::string toString() const;
  double toDouble() const;

  static Number fromString(const std::string& text, bool* ok = nullptr);
  static Number fromDouble(double value);

  const decNumber& value() const { return m_number; }

  static decContext m_context;

 private:
  // -1, 0, +1, or 2 when either side is null.
  int compare(const Number& other) const;

  decNumber m_number;
};

// Fills the shared context before any number is used.
class NumberInitializer {
 public:
  NumberInitializer();
};

static NumberInitializer s_numberInitializer;

}  // namespace Quen::Component1C::Utils
