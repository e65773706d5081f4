/*
 * Tests how appenders are copied for a log id and how events reach an appender's output: file
 * names of the copies, settings and layouts carried over, the LogCat sink, category labels and
 * thresholds. The clone tests add a source appender to the registry, call cloneAppenders and look
 * the copy up as "<name>#<logId>". Registry and sink outlast a single test, so the fixture resets
 * the configuration before and after each one and the sink after it.
 */
#include "driver/logging/backend/appender.h"

#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/backend/category.h"
#include "driver/logging/backend/daily_rolling_file_appender.h"
#include "driver/logging/backend/logcat_appender.h"
#include "driver/logging/backend/pattern_layout.h"
#include "driver/logging/backend/property_configurator.h"
#include "driver/logging/backend/rolling_file_appender.h"
#include "driver/logging/log_test_util.h"

namespace Plix10::LogBackend {
namespace {

TEST(CloneFileNameTest, LogIdGoesBeforeTheExtension) {
  struct Case {
    const char* file;
    const char* want;
  };
  // The id goes before the last dot only, so "archive.tar.gz" becomes "archive.tar-7.gz". A name
  // without an extension still gets the closing dot, doubled slashes collapse, and a trailing
  // slash is dropped, which makes "log" the file name in "/var/log/".
  const Case kCases[] = {
      {"/data/logs/plix10.log", "/data/logs/plix10-7.log"},
      {"plix10.log", "plix10-7.log"},
      {"logs//a/plix10.log", "logs/a/plix10-7.log"},
      {"archive.tar.gz", "archive.tar-7.gz"},
      {"/var/log/trace", "/var/log/trace-7."},
      {"/var/log/", "/var/log-7."},
      {"", "..-7."},
      {"/", "/-7."},
  };
  for (const auto& c : kCases) EXPECT_EQ(cloneFileName(c.file, "7"), c.want) << c.file;
}

class AppenderCloneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PropertyConfigurator::reset();
    folder = LogTest::scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    PropertyConfigurator::reset();
    // The sinks capture vectors local to a test body, which are gone by now; a line written later
    // would reach a dead vector.
    setLogCatSink(nullptr);
  }
  std::string folder;
};

TEST_F(AppenderCloneTest, ClonesAreNamedByLogIdAndNeverClonedAgain) {
  auto* source = Appender::add(std::make_unique<FileAppender>("FiscalPrinter", folder + "/plix10.log"));
  auto layout = std::make_unique<PatternLayout>();
  layout->setConversionPattern("<%m>%n");
  source->setLayout(std::move(layout));

  Appender::cloneAppenders("A");
  Appender* cloneA = Appender::getAppender("FiscalPrinter#A");
  ASSERT_NE(cloneA, nullptr);
  EXPECT_TRUE(cloneA->isCloned());
  EXPECT_FALSE(source->isCloned());
  EXPECT_EQ(dynamic_cast<FileAppender*>(cloneA)->fileName(), folder + "/plix10-A.log");
  cloneA->doAppend(LoggingEvent("FiscalPrinter#A", "x", Priority::INFO));
  // Readable while the clone is still open because FileAppender flushes after each line; the angle
  // brackets show that the layout came along with the clone.
  EXPECT_EQ(LogTest::readFile(folder + "/plix10-A.log"), "<x>\n");

  // Clone A is registered by now. Were it cloned too, a "FiscalPrinter#A#B" would turn up in the
  // list below.
  Appender::cloneAppenders("B");
  Appender::cloneAppenders("A");  // already there: left as it is
  std::vector<std::string> names;
  for (const auto& entry : Appender::getAllAppenders()) names.push_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::string>{"FiscalPrinter", "FiscalPrinter#A", "FiscalPrinter#B"}));
  EXPECT_EQ(Appender::getAppender("FiscalPrinter#A"), cloneA);
}

TEST_F(AppenderCloneTest, RollingClonesKeepTheirSettings) {
  Appender::add(std::make_unique<RollingFileAppender>("roll", folder + "/r.log", 1234, 5));
  // 14 differs from the default of 30, so a clone that lost the setting would show.
  Appender::add(std::make_unique<DailyRollingFileAppender>("daily", folder + "/d.log", 14));
  Appender::cloneAppenders("9");
  auto* roll = dynamic_cast<RollingFileAppender*>(Appender::getAppender("roll#9"));
  auto* daily = dynamic_cast<DailyRollingFileAppender*>(Appender::getAppender("daily#9"));
  ASSERT_NE(roll, nullptr);
  ASSERT_NE(daily, nullptr);
  EXPECT_EQ(roll->getMaxFileSize(), 1234u);
  EXPECT_EQ(roll->getMaxBackupIndex(), 5u);
  EXPECT_EQ(roll->fileName(), folder + "/r-9.log");
  EXPECT_EQ(daily->getMaxDaysToKeep(), 14u);
  EXPECT_EQ(daily->fileName(), folder + "/d-9.log");
}

TEST_F(AppenderCloneTest, LogCatWritesEveryPriorityAsInformation) {
  std::vector<std::tuple<int, std::string, std::string>> written;
  setLogCatSink([&](int priority, const char* tag, const char* text) { written.emplace_back(priority, tag, text); });
  auto* logcat = Appender::add(std::make_unique<LogCatAppender>("logcat"));
  auto layout = std::make_unique<PatternLayout>();
  layout->setConversionPattern("%-5p [%c] %m%n");
  logcat->setLayout(std::move(layout));
  Appender::cloneAppenders("7");
  logcat->doAppend(LoggingEvent("Transport", "boom", Priority::ERROR));
  // Closing does not silence this appender: the next event still arrives, as the second entry.
  logcat->close();
  logcat->doAppend(LoggingEvent("Transport", "after close", Priority::WARN));
  EXPECT_TRUE(logcat->reopen());
  // The event carries the category "Transport#7", yet %c prints "Transport": the mark and the log
  // id are left out.
  Appender::getAppender("logcat#7")->doAppend(LoggingEvent("Transport#7", "dbg", Priority::DEBUG));
  ASSERT_EQ(written.size(), 3u);
  // %-5p pads the level on the right to five characters, so WARN is followed by two spaces and
  // ERROR by one. The 4 is Android's information priority, whatever the event's own.
  EXPECT_EQ(written[0], std::make_tuple(4, std::string("Vkd10"), std::string("ERROR [Transport] boom\n")));
  EXPECT_EQ(written[1], std::make_tuple(4, std::string("Vkd10"), std::string("WARN  [Transport] after close\n")));
  EXPECT_EQ(written[2], std::make_tuple(4, std::string("Vkd10"), std::string("DEBUG [Transport] dbg\n")));
}

TEST_F(AppenderCloneTest, CategoryLabelTravelsWithItsEvents) {
  std::vector<std::string> texts;
  setLogCatSink([&](int, const char*, const char* text) { texts.emplace_back(text); });
  auto* logcat = Appender::add(std::make_unique<LogCatAppender>("logcat"));
  auto layout = std::make_unique<PatternLayout>();
  layout->setConversionPattern("<%L>%m");
  logcat->setLayout(std::move(layout));
  Category& labelled = Category::getInstance("LabelledCategoryTest");
  Category& plain = Category::getInstance("UnlabelledCategoryTest");
  labelled.setPriority(Priority::DEBUG);
  plain.setPriority(Priority::DEBUG);
  labelled.addAppender(logcat);
  plain.addAppender(logcat);
  plain.log(Priority::INFO, "a");
  // The label is copied into an event when it is logged, so a change affects only later events; an
  // empty label prints as nothing.
  labelled.setLabel("Касса 1");
  labelled.log(Priority::INFO, "b");
  labelled.log(Priority::INFO, "c");
  labelled.setLabel("");
  labelled.log(Priority::INFO, "d");
  EXPECT_EQ(texts, (std::vector<std::string>{"<>a", "<Касса 1>b", "<Касса 1>c", "<>d"}));
}

TEST_F(AppenderCloneTest, ThresholdFiltersEvents) {
  std::vector<std::string> texts;
  setLogCatSink([&](int, const char*, const char* text) { texts.emplace_back(text); });
  auto* logcat = Appender::add(std::make_unique<LogCatAppender>("logcat"));
  logcat->setThreshold(Priority::WARN);
  // A lower number is more urgent: INFO lies above the WARN limit and is dropped, while an event
  // exactly at the limit passes.
  logcat->doAppend(LoggingEvent("C", "info", Priority::INFO));
  logcat->doAppend(LoggingEvent("C", "warn", Priority::WARN));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("WARN C : warn"), std::string::npos);  // the basic layout
}

}  // namespace
}  // namespace Plix10::LogBackend
