/*
 * Pins down the behaviour of Number in two ways: small tables of hand-picked inputs with their
 * expected results, and a long run of cases produced by a Python script. Where results are
 * compared as toString texts, the checks see the trimmed form and not the stored exponent. The
 * tests share the one static context, so conditions that one test leaves in its status carry over
 * into the next.
 */
#include "addin1c/number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/oracle_cases.h"

namespace Quen::Component1C::Utils {
namespace {

// Goes through the text constructor, so more than 16 significant digits are already rounded here.
Number n(const char* text) { return Number(std::string(text)); }

TEST(AddinNumberTest, ReadingText) {
  struct Case {
    const char* in;
    const char* want;
    bool ok;
  };
  const Case kCases[] = {
      {"12.5", "12.5", true},        {"abc", "NaN", false},  {"1.23456789012345678", "1.234567890123457", true},
      {"1E+400", "Infinity", false}, {"1.500", "1.5", true}, {"100", "100", true},
      {"0.0000001", "1E-7", true},   {"", "NaN", false}};
  for (const auto& c : kCases) {
    // Starts as the opposite of the expected flag, so a fromString that never wrote it would fail.
    bool ok = !c.ok;
    Number value = Number::fromString(c.in, &ok);
    EXPECT_EQ(value.toString(), c.want) << c.in;
    EXPECT_EQ(ok, c.ok) << c.in;
  }
  EXPECT_EQ(Number::m_context.status, 0u);
}

TEST(AddinNumberTest, Doubles) {
  struct Case {
    double in;
    const char* want;
  };
  // fromDouble keeps six decimals, which is why 2.0000004 comes back as 2 and 0.0000001 as 0.
  const Case kCases[] = {{0.1, "0.1"}, {2.0000004, "2"}, {0.0000001, "0"}, {73.15, "73.15"}, {-1.5, "-1.5"}};
  for (const auto& c : kCases) EXPECT_EQ(Number::fromDouble(c.in).toString(), c.want) << c.in;
  EXPECT_TRUE(Number::fromDouble(std::nan("")).isNull());
  EXPECT_EQ(n("73.15").toDouble(), 73.15);
  Number null;
  null.setNull();
  EXPECT_EQ(null.toDouble(), 0.0);
  EXPECT_EQ((Number(5) / Number(0)).toDouble(), 0.0);  // Infinity is no readable double
}

TEST(AddinNumberTest, SignsAndSpecialValues) {
  // Neither negation nor rounding may leave a minus sign on zero, since the library would print it
  // as -0.
  EXPECT_EQ((-Number(0)).toString(), "0");
  EXPECT_EQ((-n("1.5")).toString(), "-1.5");
  EXPECT_EQ(n("-0.001").round(2).toString(), "0");
  EXPECT_EQ((Number(5) / Number(0)).toString(), "Infinity");
  EXPECT_TRUE((Number(0) / Number(0)).isNull());
  EXPECT_TRUE((Number(5) % Number(0)).isNull());
  Number null;
  null.setNull();
  EXPECT_FALSE(null.isZero());
  // A null side: "is" comparisons false, "is not" true.
  EXPECT_FALSE(null < Number(1));
  EXPECT_FALSE(null <= Number(1));
  EXPECT_FALSE(null == Number(1));
  EXPECT_TRUE(null > Number(1));
  EXPECT_TRUE(null >= Number(1));
  EXPECT_TRUE(null != Number(1));
  EXPECT_TRUE(Number(1) < Number(2));
  EXPECT_TRUE(n("2.0") == Number(2));
  EXPECT_TRUE(n("0.000").isZero());
}

TEST(AddinNumberTest, RoundingAndParts) {
  struct Case {
    const char* in;
    int places;
    const char* want;
  };
  // 1.005 is an exact decimal tie here and goes up to 1.01; as a binary double it lies slightly
  // below the tie. Places of -1 round to tens, and the result prints as 1.23E+3 because dividing
  // 123 by 0.1 leaves exponent 1.
  const Case kCases[] = {{"2.345", 2, "2.35"},      {"-2.345", 2, "-2.35"}, {"0.004", 2, "0"},
                         {"1234.5", -1, "1.23E+3"}, {"2.5", 0, "3"},        {"1.005", 2, "1.01"}};
  for (const auto& c : kCases) EXPECT_EQ(n(c.in).round(c.places).toString(), c.want) << c.in << " " << c.places;
  EXPECT_EQ(n("-1.5").floor().toString(), "-2");
  EXPECT_TRUE(n("3.0").isInteger());
  EXPECT_FALSE(n("3.1").isInteger());
  EXPECT_EQ(n("12.345").fractal().toString(), "0.000345");
  EXPECT_EQ(Number(4).pow(-2).toString(), "0.0625");
  Number null;
  null.setNull();
  // Power 0 is answered before the value is looked at, so even null gives 1.
  EXPECT_EQ(null.pow(0).toString(), "1");
  EXPECT_EQ(n("2.00").normalize().toString(), "2");
  EXPECT_EQ(n("100").normalize().exponent(), 0);
  EXPECT_EQ(n("0.000").normalize().toString(), "0");
}

// A condition left in the shared status by one operation must not spoil the
// next rounding.
TEST(AddinNumberTest, EarlierConditionsDoNotSpoilRounding) {
  // This division and the toInt32 call below each leave a condition in the shared status; the two
  // roundings after them must come out unharmed.
  Number invalid = Number(0) / Number(0);
  EXPECT_TRUE(invalid.isNull());
  EXPECT_EQ(n("1E+20").toInt32(), 0);
  EXPECT_EQ(n("-1.5").floor().toString(), "-2");
  EXPECT_EQ(n("2.345").round(2).toString(), "2.35");
}

TEST(AddinNumberTest, IntegerConversions) {
  EXPECT_EQ(n("100").toInt32(), 100);
  EXPECT_EQ(n("1E+2").toInt32(), 0);  // floor keeps the exponent
  // The fraction is dropped downwards, not towards zero.
  EXPECT_EQ(n("-7.5").toInt32(), -8);
  EXPECT_EQ(n("4294967295").toUInt32(), 4294967295u);
  // 64-bit: the integer part when it fits, else 0.
  EXPECT_EQ(n("9223372036854775807").toInt64(), 0);  // rounded to 16 digits on input, too large
  // Twenty digits survive because the uint64_t constructor does not use the 16-digit context; read
  // as text, the value would be rounded.
  EXPECT_EQ(Number(uint64_t{18446744073709551615ull}).toUInt64(), 18446744073709551615ull);
  EXPECT_EQ(Number(uint64_t{18446744073709551615ull}).toInt64(), 0);
  EXPECT_EQ(n("-12345678901.9").toInt64(), -12345678902);
  EXPECT_EQ(n("1E+2").toInt64(), 100);
  EXPECT_EQ(n("-1").toUInt64(), 0u);
  EXPECT_EQ(n("Infinity").toInt64(), 0);
  Number null;
  null.setNull();
  EXPECT_EQ(null.toUInt64(), 0u);
  // Exact over the whole unsigned range.
  EXPECT_EQ(Number(uint64_t{18446744073709551615ull}).toString(), "18446744073709551615");
}

// The expected results come from Python's decimal module under the same
// context (tests/support/number_oracle.py with the add-in's rules).
TEST(AddinNumberTest, AgreesWithPythonDecimal) {
  // Each case is a row of texts: operation, first operand, second operand or places, expected
  // result, and for str also the expected ok flag as 1 or 0.
  const auto oracle = Plix10::Testing::oracleCases("tests/support/number_oracle.py", "addin");
  ASSERT_TRUE(oracle) << "tests/support/number_oracle.py addin";
  int cases = 0, mismatches = 0;
  for (const Plix10::Testing::OracleCase& f : *oracle) {
    const std::string line = Plix10::Testing::caseText(f);
    // The fields up to f[3] are read without further checks, so a shorter row ends the test here.
    ASSERT_GE(f.size(), 4u) << line;
    const std::string& op = f[0];
    Number a(f[1]);
    Number got;
    bool flagMismatch = false;
    if (op == "str") {
      bool ok = false;
      got = Number::fromString(f[1], &ok);
      // A str row needs the fifth field; one without it counts as a mismatch.
      flagMismatch = f.size() < 5 || (ok ? "1" : "0") != f[4];
    } else if (op == "round") {
      got = a.round(std::stoi(f[2]));
    } else {
      Number b(f[2]);
      if (op == "add")
        got = a + b;
      else if (op == "sub")
        got = a - b;
      else if (op == "mul")
        got = a * b;
      else if (op == "div")
        got = a / b;
      else
        FAIL() << "unknown operation in " << line;
    }
    ++cases;
    if (got.toString() != f[3] || flagMismatch) {
      // Only the first 30 mismatches are printed; the total is checked at the end.
      if (++mismatches <= 30) ADD_FAILURE() << line << "\n  got " << got.toString();
    }
  }
  // A lower bound on the rows, so a script that yields little or nothing cannot pass.
  EXPECT_GE(cases, 3000);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace Quen::Component1C::Utils
