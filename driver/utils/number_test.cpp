/*
 * Tests the decimal type mostly through tables of operands and expected text. toString()
 * normalizes, so the text shows the value, and exponent() is checked separately where the stored
 * form matters. One test runs calculations in parallel threads to show that rounding modes and
 * error flags stay within a call. The last one replays a large set of externally computed cases
 * and compares both text and exponent.
 */
#include "driver/utils/number.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/oracle_cases.h"

namespace Plix10::Utils {
namespace {

// Names the explicit text constructor briefly, so that the tables can mix text operands with
// integers.
Number N(const char* text) { return Number(text); }

TEST(NumberTest, ConstructionAndState) {
  EXPECT_TRUE(Number().isZero());
  EXPECT_EQ(Number().toString(), "0");
  EXPECT_EQ(Number(-42).toString(), "-42");
  EXPECT_EQ(Number(4294967295u).toString(), "4294967295");
  EXPECT_EQ(Number(std::numeric_limits<int>::min()).toString(), "-2147483648");
  // Written as a subtraction because 9223372036854775808 does not fit int64_t before the minus is
  // applied.
  EXPECT_EQ(Number(int64_t{-9223372036854775807 - 1}).toString(), "-9223372036854775808");
  EXPECT_EQ(Number(uint64_t{18446744073709551615u}).toString(), "18446744073709551615");
  // The exponent stays 0 although the digits end in zeros, so the text is written out instead of
  // as 1E+19.
  EXPECT_EQ(Number(uint64_t{10000000000000000000u}).toString(), "10000000000000000000");
  EXPECT_EQ(Number(uint64_t{0}).toString(), "0");

  // 73.15 is stored as the digits 7315 with exponent -2.
  EXPECT_EQ(N("73.15").exponent(), -2);
  EXPECT_EQ(Number(7315).exponent(), 0);

  Number n = N("12.5");
  n.setNull();
  EXPECT_TRUE(n.isNull());
  EXPECT_FALSE(n.isZero());
  EXPECT_EQ(n.toString(), "NaN");
  n.setZero();
  EXPECT_TRUE(n.isZero());
  EXPECT_FALSE(n.isNull());
  EXPECT_TRUE(N("sNaN").isNull());
  EXPECT_TRUE(N("-0.00").isZero());

  Number a = N("1.25");
  // Assigning through an alias reaches the self-assignment branch of operator=.
  Number& self = a;
  a = self;
  EXPECT_EQ(a.toString(), "1.25");
  Number b(a);
  b += Number(1);
  EXPECT_EQ(a.toString(), "1.25") << "a copy is independent";
  EXPECT_EQ(b.toString(), "2.25");
}

TEST(NumberTest, FromStringFlagAndRounding) {
  struct Case {
    const char* in;
    const char* want;
    bool ok;
  };
  // The first case has 18 digits and keeps 16: the dropped 78 rounds the last kept digit from 6 up
  // to 7. The exponent limit is 384, so 1E+385 overflows, and 1E-400 lies below the smallest
  // subnormal, 1E-398.
  const Case kCases[] = {
      {"12.3456789012345678", "12.34567890123457", true},  // rounding is no error
      {"abc", "NaN", false},
      {"", "NaN", false},
      {" 1", "NaN", false},
      {"1,5", "NaN", false},
      {"1e3", "1E+3", true},
      {"-0.5", "-0.5", true},
      {"73.150", "73.15", true},
      {"0.0000001", "1E-7", true},
      {"1E+385", "Infinity", false},  // overflow
      {"1E-400", "0", false},         // underflow
      {"Infinity", "Infinity", true},
      {"NaN", "NaN", true},
  };
  for (const auto& c : kCases) {
    // Starts as the opposite of the expected flag, so a conversion that left it unset would fail.
    bool ok = !c.ok;
    Number n = Number::fromString(c.in, &ok);
    EXPECT_EQ(n.toString(), c.want) << '"' << c.in << '"';
    EXPECT_EQ(ok, c.ok) << '"' << c.in << '"';
    // The constructor drops the flag but has to produce the same value.
    EXPECT_EQ(Number(c.in).toString(), c.want) << '"' << c.in << '"';
  }
  EXPECT_TRUE(Number::fromString("abc").isNull());
}

TEST(NumberTest, NormalizeAndText) {
  struct Case {
    const char* in;
    const char* want;
    int exponent;
  };
  // An exponent of 0 stops the trimming, so 100 keeps its zeros, while 100E+1 has a positive
  // exponent and loses them all. Zeros end with exponent 0 but keep their sign.
  const Case kCases[] = {
      {"73.150", "73.15", -2},
      {"100.00", "100", 0},
      {"100", "100", 0},
      {"100E+1", "1E+3", 3},
      {"0.000", "0", 0},
      {"-0.00", "-0", 0},
      {"0E+5", "0", 0},
      {"-0.5", "-0.5", -1},
      {"1.000000000000000E+16", "1E+16", 16},
      {"0.0000010", "0.000001", -6},
      {"1.0E-7", "1E-7", -7},
  };
  for (const auto& c : kCases) {
    Number n = N(c.in).normalize();
    EXPECT_EQ(n.toString(), c.want) << c.in;
    EXPECT_EQ(n.exponent(), c.exponent) << c.in;
  }
}

TEST(NumberTest, Arithmetic) {
  struct Case {
    // Computed while the table is being built, so a failure below can name just the case's index.
    Number got;
    const char* want;
  };
  // 100 / 0.1 is 100E+1 before trimming, which is why the text is 1E+3 and not 1000.
  // 9999999999999999 + 1 needs 17 digits and is rounded to 16. 1E-383 / 1E+100 would be 1E-483,
  // far below the range, and becomes 0.
  const Case kCases[] = {
      {Number(10) / Number(4), "2.5"},
      {Number(1) / Number(3), "0.3333333333333333"},
      {Number(2) / Number(3), "0.6666666666666667"},
      {Number(1) / Number(0), "Infinity"},
      {Number(-1) / Number(0), "-Infinity"},
      {Number(100) / N("0.1"), "1E+3"},
      {N("0.1") + N("0.2"), "0.3"},
      {N("73.15") * Number(3), "219.45"},
      {N("1.10") - N("0.10"), "1"},
      {Number(-7) % Number(3), "-1"},
      {Number(7) % Number(-3), "1"},
      {N("5.5") % Number(2), "1.5"},
      {Number(-1) * Number(0), "-0"},
      {-Number(0), "0"},
      {-N("-0.00"), "0"},
      {-N("2.5"), "-2.5"},
      {N("-2.5").abs(), "2.5"},
      {N("9999999999999999") + Number(1), "1E+16"},
      {N("9E+384") * Number(10), "Infinity"},
      {N("1E-383") / N("1E+100"), "0"},
  };
  for (size_t i = 0; i < std::size(kCases); ++i) EXPECT_EQ(kCases[i].got.toString(), kCases[i].want) << "case " << i;

  // Zero by zero has no defined value and gives NaN, unlike 1 / 0, which gives Infinity.
  EXPECT_TRUE((Number(0) / Number(0)).isNull());
  // Multiplication keeps the sign of a zero product. It still equals 0, and round() clears the
  // sign even though it returns early here.
  Number negativeZero = Number(-1) * Number(0);
  EXPECT_TRUE(negativeZero.isZero());
  EXPECT_TRUE(negativeZero == Number(0));
  EXPECT_EQ(negativeZero.round(2).toString(), "0");
  // The 20-digit value is negated exactly, not through the 16-digit context.
  EXPECT_EQ((-Number(uint64_t{18446744073709551615u})).toString(), "-18446744073709551615");
}

TEST(NumberTest, NormalizationOfResultForms) {
  // + and - keep the stored form, * and / trim theirs.
  EXPECT_EQ((N("1.50") + N("1.50")).exponent(), -2);
  // 1.50 - 0.50 is stored as 1.00, two decimals included.
  EXPECT_EQ((N("1.50") - N("0.50")).exponent(), -2);
  // The product 3.00 is trimmed to 3.
  EXPECT_EQ((N("1.50") * Number(2)).exponent(), 0);
  EXPECT_EQ((N("3.00") / Number(2)).exponent(), -1);

  // *= and /= trim the left operand first; their result stays as computed.
  Number a = N("1.50");
  a *= N("2.0");
  EXPECT_EQ(a.exponent(), -2);  // 1.5 * 2.0 = 3.00
  Number b = N("100.00");
  b /= N("0.10");
  EXPECT_EQ(b.exponent(), 2);  // 100 / 0.10 = 1.0E+3
  EXPECT_EQ(b.toString(), "1E+3");
  Number c = N("2.50");
  c += N("0.5");
  // The sum is stored as 3.00; toString() trims a copy.
  EXPECT_EQ(c.toString(), "3");
  c -= Number(4);
  EXPECT_EQ(c.toString(), "-1");
}

TEST(NumberTest, PowAndRound) {
  struct PowCase {
    const char* base;
    int n;
    const char* want;
  };
  // 0^0 is 1 because the zero exponent is tested before the base is used. 10^400 overflows while
  // squaring. 2^INT_MIN is 1 / 2^2147483648, whose divisor has become Infinity, so the result is
  // 0.
  const PowCase kPow[] = {
      {"2", -2, "0.25"},   {"0", 0, "1"}, {"2", 10, "1024"},       {"1.5", 3, "3.375"},
      {"10", -3, "0.001"}, {"7", 1, "7"}, {"10", 400, "Infinity"}, {"2", std::numeric_limits<int>::min(), "0"},
  };
  for (const auto& c : kPow) EXPECT_EQ(N(c.base).pow(c.n).toString(), c.want) << c.base << "^" << c.n;

  struct RoundCase {
    const char* in;
    int places;
    const char* want;
  };
  // Half up means away from zero for ties on both sides: -2.5 gives -3. For 1250 to -2 places the
  // scale is 0.01: 12.5 rounds to 13, and 13 / 0.01 gives 1.3E+3.
  const RoundCase kRound[] = {
      {"73.155", 2, "73.16"},
      {"1.005", 2, "1.01"},
      {"-1.005", 2, "-1.01"},
      {"2.5", 0, "3"},
      {"-2.5", 0, "-3"},
      {"-0.4", 0, "0"},
      {"-0.004", 2, "0"},
      {"1234", -1, "1.23E+3"},
      {"1250", -2, "1.3E+3"},
      {"0.1234567", 6, "0.123457"},
      {"73.1", 2, "73.1"},
      {"NaN", 2, "NaN"},
      {"-Infinity", 2, "-Infinity"},
      // Already within the places: unchanged, even where scaling by 10^places
      // would overflow the range.
      {"9.99E+383", 2, "9.99E+383"},
      {"1.5", 500, "1.5"},
  };
  for (const auto& c : kRound) EXPECT_EQ(N(c.in).round(c.places).toString(), c.want) << c.in << " to " << c.places;
  // An integer has no decimals to round, so it returns before the 16-digit arithmetic could
  // shorten it.
  EXPECT_EQ(Number(uint64_t{18446744073709551615u}).round(2).toString(), "18446744073709551615");
}

TEST(NumberTest, FloorAndIntegerConversions) {
  struct Case {
    const char* in;
    const char* floor;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
  };
  // Each target type has its own range: 4294967295 fits uint32_t but not int32_t, and negative
  // floors give 0 for the unsigned types. -9999999999 still has ten digits, so it passes for
  // int64_t alone.
  const Case kCases[] = {
      {"-1.5", "-2", -2, 0, -2, 0},
      {"1.9", "1", 1, 1, 1, 1},
      {"-2.5", "-3", -3, 0, -3, 0},
      {"1234567890", "1234567890", 1234567890, 1234567890u, 1234567890, 1234567890u},
      {"12345678901", "12345678901", 0, 0, 0, 0},  // more than ten digits
      {"4294967295", "4294967295", 0, 4294967295u, 4294967295, 4294967295u},
      {"2147483648", "2147483648", 0, 2147483648u, 2147483648, 2147483648u},
      {"-2147483648", "-2147483648", std::numeric_limits<int32_t>::min(), 0, -2147483648LL, 0},
      {"-9999999999", "-9999999999", 0, 0, -9999999999LL, 0},
      {"1E+3", "1E+3", 0, 0, 0, 0},  // the floor keeps its positive exponent
      {"1000", "1000", 1000, 1000, 1000, 1000},
      {"100.00", "100", 100, 100, 100, 100},
      {"-0.00", "-0", 0, 0, 0, 0},
      {"NaN", "NaN", 0, 0, 0, 0},
      {"Infinity", "Infinity", 0, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    Number n = N(c.in);
    EXPECT_EQ(n.floor().toString(), c.floor) << c.in;
    EXPECT_EQ(n.integer().toString(), c.floor) << c.in;
    EXPECT_EQ(n.toInt32(), c.i32) << c.in;
    EXPECT_EQ(n.toUInt32(), c.u32) << c.in;
    EXPECT_EQ(n.toInt64(), c.i64) << c.in;
    EXPECT_EQ(n.toUInt64(), c.u64) << c.in;
  }
  // The quotient is stored as 1E+3, and a floor with a positive exponent converts to 0, unlike
  // 1000 in the table.
  EXPECT_EQ((Number(100) / N("0.1")).toInt32(), 0);
  EXPECT_TRUE(N("12.00").isInteger());
  // isInteger() compares values, so here the positive exponent does not matter.
  EXPECT_TRUE(N("1E+3").isInteger());
  EXPECT_FALSE(N("12.01").isInteger());
  EXPECT_FALSE(N("NaN").isInteger());
  // The floor's rounding belongs to the one call: half up still holds after it.
  EXPECT_EQ(N("2.5").round(0).toString(), "3");
}

TEST(NumberTest, FractionalPart) {
  EXPECT_EQ(N("12.345").fractal().toString(), "0.345");
  // Truncation keeps the sign; measured from the floor, -13, the part would be 0.655.
  EXPECT_EQ(N("-12.345").fractal().toString(), "-0.345");
  EXPECT_EQ(N("7").fractal().toString(), "0");
}

TEST(NumberTest, Doubles) {
  struct ToCase {
    const char* in;
    double want;
  };
  const ToCase kTo[] = {{"73.15", 73.15}, {"0.1", 0.1},      {"-2.5", -2.5},     {"1E+3", 1000.0},  {"100.00", 100.0},
                        {"NaN", 0.0},     {"Infinity", 0.0}, {"-Infinity", 0.0}, {"1E-300", 1e-300}};
  // Exact equality is intended: the text is read as the nearest double, the same one the literal
  // stands for.
  for (const auto& c : kTo) EXPECT_EQ(N(c.in).toDouble(), c.want) << c.in;

  struct FromCase {
    double in;
    const char* want;
  };
  // Digits past the sixth decimal are lost, so 0.1 + 0.2 comes back as 0.3 and 1e-7 as 0. The sign
  // survives: -1e-7 is written "-0.000000". 1e20 is written with 21 digits, rounded to 16 and
  // trimmed to 1E+20.
  const FromCase kFrom[] = {
      {0.1, "0.1"},
      {73.15, "73.15"},
      {1e20, "1E+20"},
      {100.0, "100"},
      {0.1 + 0.2, "0.3"},
      {1e-7, "0"},
      {-1e-7, "-0"},
      {0.0000015, "0.000002"},
      {-73.15, "-73.15"},
      {1e16, "1E+16"},
      {12345678.123456789, "12345678.123457"},
  };
  for (const auto& c : kFrom) EXPECT_EQ(Number::fromDouble(c.in).toString(), c.want) << c.in;
  // The stream writes "nan", and decNumber reads that name in any letter case.
  EXPECT_TRUE(Number::fromDouble(std::numeric_limits<double>::quiet_NaN()).isNull());
}

TEST(NumberTest, ComparisonsByValue) {
  struct Case {
    const char* a;
    const char* b;
    bool lt, le, gt, ge, eq, ne;
  };
  // The -NaN row would fail if the sign bit of a NaN result were taken for "less". In the rows
  // with a null, > and >= are true because they negate <= and <.
  const Case kCases[] = {
      {"1.50", "1.5", false, true, false, true, true, false},
      {"1", "2", true, true, false, false, false, true},
      {"2", "1", false, false, true, true, false, true},
      {"-0", "0", false, true, false, true, true, false},
      {"NaN", "5", false, false, true, true, false, true},
      {"5", "NaN", false, false, true, true, false, true},
      {"-NaN", "5", false, false, true, true, false, true},
      {"NaN", "NaN", false, false, true, true, false, true},
      {"-Infinity", "-1E+384", true, true, false, false, false, true},
  };
  for (const auto& c : kCases) {
    Number a = N(c.a), b = N(c.b);
    EXPECT_EQ(a < b, c.lt) << c.a << " < " << c.b;
    EXPECT_EQ(a <= b, c.le) << c.a << " <= " << c.b;
    EXPECT_EQ(a > b, c.gt) << c.a << " > " << c.b;
    EXPECT_EQ(a >= b, c.ge) << c.a << " >= " << c.b;
    EXPECT_EQ(a == b, c.eq) << c.a << " == " << c.b;
    EXPECT_EQ(a != b, c.ne) << c.a << " != " << c.b;
  }
}

TEST(NumberTest, ThreadsComputeWithoutDisturbingEachOther) {
  // Each thread's errors and floors stay in its own call: the others keep
  // getting the same half-up results.
  std::vector<std::thread> threads;
  // One counter per thread: each thread writes its own element and the vector is not resized, so
  // no lock is needed.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 2000; ++i) {
        // Even threads use floor rounding and divide by zero; odd threads need half-up rounding
        // and a clear error flag. If a context were shared, the first pair would spoil the second.
        if (t % 2 == 0) {
          if (N("-1.5").floor().toString() != "-2") ++failures[t];
          if (!(Number(1) / Number(0)).toString().starts_with("Inf")) ++failures[t];
        } else {
          if (N("73.155").round(2).toString() != "73.16") ++failures[t];
          bool ok = true;
          if (Number::fromString("1.5", &ok).toString() != "1.5" || !ok) ++failures[t];
        }
      }
    });
  }
  // The counters are read only after all threads have ended.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// Differential test: the expected results come from Python's decimal module
// under the same context (see tests/support/number_oracle.py).
Number operand(const std::string& token) {
  // The prefix selects the exact uint64_t constructor; plain text is rounded to 16 digits as it is
  // read.
  if (token.rfind("u:", 0) == 0) return Number(uint64_t{std::stoull(token.substr(2))});
  return Number(token);
}

std::string exponentText(const Number& n) {
  // NaN and infinities have no meaningful exponent, so the cases carry a dash for it.
  if (!decNumberIsFinite(&n.value())) return "-";
  return std::to_string(n.exponent());
}

TEST(NumberTest, AgreesWithPythonDecimal) {
  const auto oracle = Plix10::Testing::oracleCases("tests/support/number_oracle.py");
  ASSERT_TRUE(oracle) << "tests/support/number_oracle.py";
  int cases = 0, mismatches = 0;
  for (const Plix10::Testing::OracleCase& f : *oracle) {
    const std::string line = Plix10::Testing::caseText(f);
    // The fields are operation, first operand, second operand or places, expected text and
    // expected exponent; "str" adds the expected flag as a sixth.
    ASSERT_GE(f.size(), 5u) << line;
    const std::string& op = f[0];
    Number a = operand(f[1]);
    Number got;
    if (op == "str") {
      bool ok = false;
      got = Number::fromString(f[1], &ok);
      ASSERT_EQ(f.size(), 6u) << line;
      if ((ok ? "1" : "0") != f[5]) {
        ++mismatches;
        ADD_FAILURE() << line << "\n  flag " << ok;
      }
    } else if (op == "norm") {
      got = a.normalize();
    } else if (op == "round") {
      got = a.round(std::stoi(f[2]));
    } else {
      // Read only for two-operand operations, since for "round" this field holds the number of
      // places.
      Number b = operand(f[2]);
      if (op == "add")
        got = a + b;
      else if (op == "sub")
        got = a - b;
      else if (op == "mul")
        got = a * b;
      else if (op == "div")
        got = a / b;
      else if (op == "rem")
        got = a % b;
      else
        FAIL() << "unknown operation in " << line;
    }
    ++cases;
    // The exponent is compared as well because the text is normalized: 3.00 and 3 print alike.
    if (got.toString() != f[3] || exponentText(got) != f[4]) {
      // Only early mismatches are reported in detail; later ones still count and fail the final
      // check.
      if (++mismatches <= 30)
        ADD_FAILURE() << line << "\n  got " << got.toString() << " exponent " << exponentText(got);
    }
  }
  // A lower bound on the count, so that a nearly empty case set cannot pass unnoticed.
  EXPECT_GE(cases, 3000);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace Plix10::Utils
