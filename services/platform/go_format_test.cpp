#include "services/platform/go_format.h"

#include <gtest/gtest.h>

namespace Plix10::Services {
namespace {

using std::chrono::nanoseconds;

TEST(GoFormat, DurationTextAsGoPrintsIt)
{
    struct Case { int64_t ns; const char* want; };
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
    for (const auto& c : kCases)
        EXPECT_EQ(formatDuration(nanoseconds(c.ns)), c.want) << c.ns;
}

TEST(GoFormat, DurationParsing)
{
    struct Case { const char* text; int64_t ns; };
    const Case kGood[] = {
        {"0", 0}, {"5s", 5000000000}, {"+5s", 5000000000}, {"-5s", -5000000000}, {"1.5h", 5400000000000},
        {"2h45m", 9900000000000}, {"300ms", 300000000}, {"1\xC2\xB5s", 1000}, {"1\xCE\xBCs", 1000}, {"1us", 1000},
        {".5s", 500000000}, {"1.s", 1000000000}, {"9223372036854775807ns", INT64_MAX},
        {"-9223372036854775808ns", INT64_MIN},
    };
    for (const auto& c : kGood) {
        auto parsed = parseDuration(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << errorText(parsed.error());
        EXPECT_EQ(parsed->count(), c.ns) << c.text;
    }
    struct Bad { const char* text; const char* error; };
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

TEST(GoFormat, Rfc3339WithOffsets)
{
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

TEST(GoFormat, GrpcStatusTexts)
{
    struct Case { int code; const char* want; };
    const Case kCases[] = {
        {0, "rpc error: code = OK desc = x"},
        {2, "rpc error: code = Unknown desc = x"},
        {4, "rpc error: code = DeadlineExceeded desc = x"},
        {12, "rpc error: code = Unimplemented desc = x"},
        {14, "rpc error: code = Unavailable desc = x"},
        {16, "rpc error: code = Unauthenticated desc = x"},
        {17, "rpc error: code = Code(17) desc = x"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(grpcStatusText(c.code, "x"), c.want);
}

}  // namespace
}  // namespace Plix10::Services
