/*
 * Checks the text that PatternLayout makes of events, byte for byte, from single conversions up to
 * the driver's whole line. Most cases go through formatted(), which builds a new layout for each
 * call, so no pattern carries over from one case to the next. Other tests cover the process id
 * across a fork, the failure texts of bad patterns and the independence of a clone.
 */
#include "driver/logging/backend/pattern_layout.h"

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <gtest/gtest.h>

#include "driver/logging/backend/configure_failure.h"
#include "driver/logging/backend/priority.h"
#include "driver/logging/log_test_util.h"

namespace Plix10::LogBackend {
namespace {

using LogTest::sameBytes;

std::string formatted(const std::string& pattern, const LoggingEvent& event) {
  PatternLayout layout;
  layout.setConversionPattern(pattern);
  return layout.format(event);
}

LoggingEvent event(const std::string& category, const std::string& message, int priority = Priority::INFO) {
  return LoggingEvent(category, message, priority, "");
}

TEST(PatternLayoutTest, ConversionsAndWidths) {
  struct Case {
    const char* pattern;
    const char* category;
    // A std::string, so that a case can state the length of its bytes.
    std::string message;
    int priority;
    const char* want;
  };
  // Precision cuts before width pads: "%5.3m" turns "abcdef" into "abc" and then "  abc", while a
  // width alone cuts nothing. %c drops '#' and what follows, then {2} keeps the last two dotted
  // parts; {0} keeps the whole name. "%5%" prints a bare '%' and its width goes to the next
  // conversion, hence "%   ab"; in "%5%m" the 'm' is plain text.
  const Case kCases[] = {
      {"%5.3m", "A", "abcdef", Priority::INFO, "  abc"},
      {"%-6p|", "A", "x", Priority::INFO, "INFO  |"},
      {"%.2p", "A", "x", Priority::ERROR, "ER"},
      {"%-5p|", "A", "x", Priority::WARN, "WARN |"},
      {"%p %p", "A", "x", Priority::DEBUG, "DEBUG DEBUG"},
      {"%c{2}", "a.b.c#9", "x", Priority::INFO, "b.c"},
      {"%c{5}", "a.b.c", "x", Priority::INFO, "a.b.c"},
      {"%c{0}", "a.b.c", "x", Priority::INFO, "a.b.c"},
      {"%c", "FiscalPrinter#12", "x", Priority::INFO, "FiscalPrinter"},
      {"%c", "Transport", "x", Priority::INFO, "Transport"},
      {"[%c]", "#7", "x", Priority::INFO, "[]"},
      {"%5%%m", "A", "ab", Priority::INFO, "%   ab"},
      {"%5%m", "A", "ab", Priority::INFO, "%m"},
      {"a%nb%%", "A", "x", Priority::INFO, "a\nb%"},
      {"%m{ignored}!", "A", "x", Priority::INFO, "x!"},
      {"%j", "A", "a\"b\n", Priority::INFO, "\"a\\\"b\\n\""},
      {"%j", "A", std::string("\x01\x1F\\/\b\f\r\t\xD0\x96", 10), Priority::INFO,
       "\"\\u0001\\u001F\\\\/\\b\\f\\r\\t\xD0\x96\""},
      {"%-3m|%3m", "A", "abcd", Priority::INFO, "abcd|abcd"},
  };
  for (const auto& c : kCases) {
    EXPECT_TRUE(sameBytes(formatted(c.pattern, event(c.category, c.message, c.priority)), c.want)) << c.pattern;
  }
}

TEST(PatternLayoutTest, JsonStopsAtZeroByte) {
  // The length 5 puts the zero byte inside the message. Without it the std::string constructor
  // would stop there itself and the test would show nothing about %j.
  EXPECT_TRUE(sameBytes(formatted("%j", event("A", std::string("ab\0cd", 5))), "\"ab\""));
}

TEST(PatternLayoutTest, DriverLineLayout) {
  LoggingEvent e = event("FiscalPrinter#7", "text");
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
  local.tm_year = 124;
  local.tm_mon = 2;
  local.tm_mday = 7;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 9;
  // A negative value lets mktime() find out whether daylight saving time applies. The expected
  // hour then holds in any time zone.
  local.tm_isdst = -1;
  // 42999 microseconds must print as 042: the milliseconds are cut, not rounded to 043.
  e.timeStamp = TimeStamp{static_cast<long>(std::mktime(&local)), 42999};
  e.threadName = "      T:00001A2B";
  EXPECT_TRUE(sameBytes(formatted("%d{%Y.%m.%d %H:%M:%S.%l} %t %-5p [%c] %m%n", e),
                        "2024.03.07 14:05:09.042       T:00001A2B INFO  [FiscalPrinter] text\n"));
  EXPECT_TRUE(sameBytes(formatted("%d{ABSOLUTE}", e), "14:05:09,042"));
  EXPECT_TRUE(sameBytes(formatted("%d", e), "2024-03-07 14:05:09,042"));
  EXPECT_TRUE(sameBytes(formatted("%d{ISO8601}", e), "2024-03-07 14:05:09,042"));
  EXPECT_TRUE(sameBytes(formatted("%d{%H}", e), "14"));
  // Only the first %l is the milliseconds; strftime reads the second (12-hour clock).
  EXPECT_TRUE(sameBytes(formatted("%d{%l %l}", e), "042  2"));
  EXPECT_TRUE(sameBytes(formatted("%R", e), std::to_string(e.timeStamp.seconds)));
  // A time that does not fit 99 bytes prints nothing; with %l the whole
  // time counts, not each side of the milliseconds.
  EXPECT_TRUE(sameBytes(formatted("<%d{" + std::string(120, 'x') + "}>", e), "<>"));
  // 48 + 3 + 48 bytes make exactly 99, the longest time that still prints; the extra 'y' below
  // makes it 100.
  const std::string side(48, 'x');
  EXPECT_TRUE(sameBytes(formatted("<%d{" + side + "%l" + side + "}>", e), "<" + side + "042" + side + ">"));
  EXPECT_TRUE(sameBytes(formatted("<%d{" + side + "%l" + side + "y}>", e), "<>"));
  // Each side alone would fit, but 48 + 3 + 60 = 111 bytes do not.
  EXPECT_TRUE(sameBytes(formatted("<%d{" + side + "%l" + std::string(60, 'y') + "}>", e), "<>"));
}

// The process id is kept between events; a forked child must still print
// its own, not its parent's.
TEST(PatternLayoutTest, ForkedChildPrintsItsOwnProcessId) {
  // The parent formats %P before the fork, so that an id is already kept when the child starts.
  ASSERT_EQ(std::stol(formatted("%P", event("Cat", "m"))), static_cast<long>(getpid()));
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const bool own = std::stol(formatted("%P", event("Cat", "m"))) == static_cast<long>(getpid());
    // The child reports through its exit code, as its gtest results would not reach the parent.
    // _exit() skips the exit handlers and stream buffers copied from the parent.
    _exit(own ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit code below has a meaning only if the child ended normally, not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PatternLayoutTest, EventFields) {
  LoggingEvent e("Cat", "m", Priority::INFO, "Касса 1");
  EXPECT_TRUE(sameBytes(formatted("%L", e), "Касса 1"));
  EXPECT_EQ(formatted("%P", e).size(), 10u);
  EXPECT_EQ(std::stol(formatted("%P", e)), static_cast<long>(getpid()));
  EXPECT_GE(std::stoll(formatted("%r", e)), 0);
  EXPECT_GE(std::stoll(formatted("%u", e)), 0);
  EXPECT_TRUE(sameBytes(formatted("[%x]", e), "[]"));
  NDC::push("outer");
  NDC::push("inner");
  // Needs a new event, built after the two pushes; e was made while the context was empty.
  EXPECT_TRUE(sameBytes(formatted("[%x]", LoggingEvent("Cat", "m", Priority::INFO)), "[outer inner]"));
  // Otherwise the pushed context would remain for later tests in this process.
  NDC::clear();
  // The unnamed test thread prints as "T" right-aligned in seven.
  EXPECT_EQ(formatted("%t", e).substr(0, 8), "      T:");
}

TEST(PatternLayoutTest, BadPatternsFailWithTheirTexts) {
  struct Case {
    const char* pattern;
    const char* want;
  };
  // The index is where reading stands after the conversion character and its option, or -1 once
  // the pattern is used up. In "%m %q{ab}x" the option ends at 8, so the index is 9.
  const Case kCases[] = {
      {"%", "unterminated conversion specifier in '%' at index -1"},
      {"abc %-5", "unterminated conversion specifier in 'abc %-5' at index -1"},
      {"%5.", "unterminated conversion specifier in '%5.' at index -1"},
      {"%q", "unknown conversion specifier 'q' in '%q' at index -1"},
      {"%qx", "unknown conversion specifier 'q' in '%qx' at index 2"},
      {"%m %q{ab}x", "unknown conversion specifier 'q' in '%m %q{ab}x' at index 9"},
      {"%q{ab", "unknown conversion specifier 'q' in '%q{ab' at index -1"},
  };
  for (const auto& c : kCases) {
    PatternLayout layout;
    try {
      layout.setConversionPattern(c.pattern);
      ADD_FAILURE() << "no failure for " << c.pattern;
    } catch (const ConfigureFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.want);
      EXPECT_EQ(layout.getConversionPattern(), "");
    }
  }
}

TEST(PatternLayoutTest, CloneIsIndependent) {
  PatternLayout layout;
  EXPECT_EQ(layout.getConversionPattern(), "%m%n");
  auto copy = layout.clone();
  EXPECT_EQ(copy->format(event("A", "x")), "x\n");
  // Changing the original after the copy shows that the two share no components.
  layout.setConversionPattern("%p");
  EXPECT_EQ(copy->format(event("A", "x")), "x\n");
  EXPECT_EQ(layout.format(event("A", "x")), "INFO");
}

}  // namespace
}  // namespace Plix10::LogBackend
