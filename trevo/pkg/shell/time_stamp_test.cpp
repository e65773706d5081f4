/*
 * Checks the text forms of TimeStamp: round trips through read() and text(), refusal of malformed
 * input, and stored readings that carry no offset.
 */
#include "trevo/pkg/shell/time_stamp.h"

#include <gtest/gtest.h>

namespace Trevo::Shell {
namespace {

TEST(TimeStamp, WritesAndReadsTheOffsetForm) {
  const struct {
    const char* text;
    int offset;
  } cases[] = {{"2020-05-01T10:00:00+03:00", 3 * 3600},
               {"2020-05-01T10:00:00-09:30", -(9 * 3600 + 1800)},
               {"2024-02-29T23:59:59+00:00", 0}};
  for (const auto& c : cases) {
    TimeStamp stamp;
    ASSERT_TRUE(stamp.read(std::string("\"") + c.text + "\"")) << c.text;
    EXPECT_EQ(stamp.offsetSeconds, c.offset);
    EXPECT_EQ(stamp.text(), c.text);
    EXPECT_EQ(stamp.json(), std::string("\"") + c.text + "\"");
  }
  TimeStamp stamp;
  ASSERT_TRUE(stamp.read("2020-05-01T10:00:00+03:00"));
  // 10:00 at +03:00 is 07:00 UTC, so this catches an offset applied with the wrong sign.
  EXPECT_EQ(stamp.instant(), std::chrono::sys_days{std::chrono::year{2020} / 5 / 1} + std::chrono::hours{7});
}

TEST(TimeStamp, AnUnreadableTextLeavesTheValueUnchanged) {
  TimeStamp stamp;
  ASSERT_TRUE(stamp.read("2020-05-01T10:00:00+03:00"));
  const auto before = stamp.text();
  // In turn: too short, a space for the T, a Z where six offset characters are due, month 13, a
  // fraction that lengthens the tail, 30 February, and one character left once the quotes are
  // gone.
  for (const char* bad : {"", "2020-05-01 10:00:00+03:00", "2020-05-01T10:00:00Z", "2020-13-01T10:00:00+03:00",
                          "2020-05-01T10:00:00.5+03:00", "2020-02-30T10:00:00+03:00", "\"x\""}) {
    EXPECT_FALSE(stamp.read(bad)) << bad;
    EXPECT_EQ(stamp.text(), before);
  }
}

TEST(TimeStamp, AStoredWallReadingIsShownUnshiftedWithTheGivenOffset) {
  TimeStamp stamp;
  ASSERT_TRUE(TimeStamp::fromWallText("2020-05-01 10:00:00", 3 * 3600, stamp));
  EXPECT_EQ(stamp.text(), "2020-05-01T10:00:00+03:00");
  EXPECT_EQ(stamp.wallText(), "2020-05-01 10:00:00");
  // wallFields wants a space here, so the T form is refused.
  EXPECT_FALSE(TimeStamp::fromWallText("2020-05-01T10:00:00", 0, stamp));
}

}  // namespace
}  // namespace Trevo::Shell
