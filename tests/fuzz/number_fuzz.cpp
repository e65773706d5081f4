// Decimal numbers from text (sums, prices and quantities in parameters and
// documents). The input is two texts separated by the first newline; the
// second is the other operand of the arithmetic.
#include <cstdint>
#include <string>

#include "driver/utils/number.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Plix10::Utils::Number;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string first = input.substr(0, split);
  const std::string second = split == std::string::npos ? std::string("3") : input.substr(split + 1);

  bool ok = false;
  const Number a = Number::fromString(first, &ok);
  const Number b(second);
  // A number written out reads back as the same value.
  if (!a.isNull()) {
    const Number again(a.toString());
    if (again.isNull() || !(again == a)) Plix10::Fuzz::fail("a number written out reads back as the same value");
  }

  (void)(a + b).toString();
  (void)(a - b).toString();
  (void)(a * b).toString();
  (void)(a / b).toString();
  (void)(a % b).toString();
  (void)a.round(b.toInt32() % 20).toString();
  (void)a.pow(b.toInt32() % 8).toString();
  (void)a.floor().toString();
  (void)a.fractal().toString();
  (void)a.abs().normalize().toString();
  (void)(-a).isZero();
  (void)a.isInteger();
  (void)a.toInt32();
  (void)a.toUInt32();
  (void)a.toInt64();
  (void)a.toUInt64();
  (void)a.toDouble();
  (void)(a < b);
  (void)(a >= b);
  return 0;
}
