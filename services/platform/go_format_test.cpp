#include "services/platform/go_format.h"

#include <optional>

#include <gtest/gtest.h>

namespace Plix10::Services {
namespace {

using std::chrono::nanoseconds;

TEST(GoFormat, DurationTextAsGoPrintsIt) {
  struct Case {
    int64_t ns;
    const char* want;
  };
  const Case kCases[] = {
      {0, "0s"},
      {1, "1ns"},
      {1100, "1.1\xC2\xB5s"},
      {2200000, "2.2ms"},
      {3300000000, "3.3s"},
      {-4 * 60 * 1000000000LL - 5000000000LL, "-4m5s"},
      {(4 * 3600 + 5 * 60 + 6) * 1000000000LL + 7000000, "4h5m6.007s"},
      {3600 * 1000000000LL, "1h0m0s"},
      {18639596365, "18.639596365s"},
      {INT64_MAX, "2562047h47m16.854775807s"},
      {INT64_MIN, "-2562047h47m16.854775808s"},
  };
  for (const auto& c : kCases) EXPECT_EQ(formatDuration(nanoseconds(c.ns)), c.want) << c.ns;
}

TEST(GoFormat, DurationParsing) {
  struct Case {
    const char* text;
    int64_t ns;
  };
  const Case kGood[] = {
      {"0", 0},
      {"5s", 5000000000},
      {"+5s", 5000000000},
      {"-5s", -5000000000},
      {"1.5h", 5400000000000},
      {"2h45m", 9900000000000},
      {"300ms", 300000000},
      {"1\xC2\xB5s", 1000},
      {"1\xCE\xBCs", 1000},
      {"1us", 1000},
      {".5s", 500000000},
      {"1.s", 1000000000},
      {"9223372036854775807ns", INT64_MAX},
      {"-9223372036854775808ns", INT64_MIN},
  };
  for (const auto& c : kGood) {
    auto parsed = parseDuration(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << errorText(parsed.error());
    EXPECT_EQ(parsed->count(), c.ns) << c.text;
  }
  struct Bad {
    const char* text;
    const char* error;
  };
  const Bad kBad[] = {
      {"", "time: invalid duration \"\""},
      {"3", "time: missing unit in duration \"3\""},
      {"-", "time: invalid duration \"-\""},
      {".s", "time: invalid duration \".s\""},
      {"3x", "time: unknown unit \"x\" in duration \"3x\""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
      {"s", "time: invalid duration \"s\""},
  };
  for (const auto& c : kBad) {
    auto parsed = parseDuration(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(errorText(parsed.error()), c.error);
  }
}

TEST(GoFormat, Rfc3339WithOffsets) {
  using namespace std::chrono;
  const auto time = sys_days{2026y / 12 / 17} + 15h + 4min + 5s + 120ms;
  EXPECT_EQ(formatRfc3339(time, 0), "2026-12-17T15:04:05Z");
  EXPECT_EQ(formatRfc3339(time, 3 * 3600), "2026-12-17T18:04:05+03:00");
  EXPECT_EQ(formatRfc3339(time, -(9 * 3600 + 30 * 60)), "2026-12-17T05:34:05-09:30");
  EXPECT_EQ(formatRfc3339(time, 0, true), "2026-12-17T15:04:05.12Z");

  auto parsed = parseRfc3339("2026-12-17T18:04:05.12+03:00");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(*parsed, time);
  for (const char* bad : {"2026-12-17 18:04:05Z", "2026-13-01T00:00:00Z", "2026-12-17T18:04:05", "x",
                          "2026-12-17T18:04:05+0300", "2026-12-17T18:04:05Zjunk"})
    EXPECT_FALSE(parseRfc3339(bad).ok()) << bad;
}

TEST(GoFormat, Rfc3339DatesAtAndBeyondTheClocksRange) {
  using namespace std::chrono;
  using TimePoint = system_clock::time_point;
  struct Case {
    const char* text;
    std::optional<TimePoint> want;  // none: refused
  };
  const Case kCases[] = {
      // The first and last nanoseconds the clock holds.
      {"1677-09-21T00:12:43.145224192Z", TimePoint::min()},
      {"2262-04-11T23:47:16.854775807Z", TimePoint::max()},
      {"2262-04-12T02:47:16.854775807+03:00", TimePoint::max()},
      // One nanosecond, one second or centuries past either end.
      {"1677-09-21T00:12:43.145224191Z", std::nullopt},
      {"2262-04-11T23:47:16.854775808Z", std::nullopt},
      {"2262-04-11T23:47:17Z", std::nullopt},
      {"1677-09-21T00:12:42Z", std::nullopt},
      {"0001-01-01T00:00:00Z", std::nullopt},
      {"0001-01-01T00:00:00+03:00", std::nullopt},
      {"9999-12-31T23:59:59.999999999-23:59", std::nullopt},
      {"0000-01-01T00:00:00Z", std::nullopt},
      {"1970-01-01T00:00:00Z", TimePoint{}},
  };
  for (const auto& c : kCases) {
    auto parsed = parseRfc3339(c.text);
    ASSERT_EQ(parsed.ok(), c.want.has_value()) << c.text;
    if (c.want)
      EXPECT_EQ(*parsed, *c.want) << c.text;
    else
      EXPECT_NE(errorText(parsed.error()).find("outside the clock's range"), std::string::npos)
          << errorText(parsed.error());
  }

  // The ends of the clock print as they read, in any zone.
  EXPECT_EQ(formatRfc3339(TimePoint::min(), 0, true), "1677-09-21T00:12:43.145224192Z");
  EXPECT_EQ(formatRfc3339(TimePoint::max(), 0, true), "2262-04-11T23:47:16.854775807Z");
  EXPECT_EQ(formatRfc3339(TimePoint::min(), -5 * 3600), "1677-09-20T19:12:43-05:00");
  EXPECT_EQ(formatRfc3339(TimePoint::max(), 3 * 3600), "2262-04-12T02:47:16+03:00");

  // Go's zero time is "no time" wherever it is written; any other date the
  // clock cannot hold is still refused.
  for (const char* zero : {"0001-01-01T00:00:00Z", "0001-01-01T03:00:00+03:00", "0001-01-01T00:00:00.000z"}) {
    auto parsed = parseRfc3339OrZero(zero);
    ASSERT_TRUE(parsed.ok()) << zero;
    EXPECT_FALSE(parsed->has_value()) << zero;
  }
  EXPECT_FALSE(parseRfc3339OrZero("0001-01-01T00:00:01Z").ok());
  EXPECT_FALSE(parseRfc3339OrZero("3000-01-01T00:00:00Z").ok());
  EXPECT_FALSE(parseRfc3339OrZero("not a time").ok());
  auto ordinary = parseRfc3339OrZero("2026-12-17T18:04:05+03:00");
  ASSERT_TRUE(ordinary.ok());
  EXPECT_EQ(*ordinary, sys_days{2026y / 12 / 17} + 15h + 4min + 5s);
}

TEST(GoFormat, GrpcStatusTexts) {
  struct Case {
    int code;
    const char* want;
  };
  const Case kCases[] = {
      {0, "rpc error: code = OK desc = x"},
      {2, "rpc error: code = Unknown desc = x"},
      {4, "rpc error: code = DeadlineExceeded desc = x"},
      {12, "rpc error: code = Unimplemented desc = x"},
      {14, "rpc error: code = Unavailable desc = x"},
      {16, "rpc error: code = Unauthenticated desc = x"},
      {17, "rpc error: code = Code(17) desc = x"},
  };
  for (const auto& c : kCases) EXPECT_EQ(grpcStatusText(c.code, "x"), c.want);
}

// The quoting of input in the time package's and strconv's error texts:
// the short escapes for quote, backslash and line ends, \x for the other
// control bytes and DEL, every other byte as it came.
TEST(GoFormat, QuotedInputTexts) {
  struct Case {
    std::string in;
    const char* want;
  };
  const Case kCases[] = {
      {"1h", R"("1h")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x00\x07\x08\x0b\x0c\x1f\x7f", 7), R"("\x00\a\b\v\f\x1f\x7f")"},
      {"<&> Ошибка", "\"<&> Ошибка\""},
  };
  for (const auto& c : kCases) EXPECT_EQ(goQuote(c.in), c.want) << c.in;
}

// A peer's text in a log line: every control byte escaped, so that no line
// end starts a forged line; a backslash doubled, so that an escape the peer
// typed is told from one made here; quotes and other text as they came.
TEST(GoFormat, EscapedTextsForTheLog) {
  struct Case {
    std::string in;
    const char* want;
  };
  const Case kCases[] = {
      {"/x\r\n2026-05-01 10:00:00 WARN  forged", R"(/x\r\n2026-05-01 10:00:00 WARN  forged)"},
      {std::string("\x1b[31m\x00\x7f", 7), R"(\x1b[31m\x00\x7f)"},
      {"a\"b\\x0d", R"(a"b\\x0d)"},
      {"Ошибка", "Ошибка"},
  };
  for (const auto& c : kCases) EXPECT_EQ(goEscape(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace Plix10::Services
