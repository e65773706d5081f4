/*
 * Feeds properties texts to PropertyConfigurator and then looks up the resulting categories and
 * appenders through their static accessors. Because those are shared by the whole process, the
 * fixture resets them around each test, and tests that configure several times also reset in
 * between. Files go to a scratch folder named after the test. The last two tests check the parsing
 * of Properties and the Priority table directly, without the fixture.
 */
#include "driver/logging/backend/property_configurator.h"

#include <sstream>

#include <gtest/gtest.h>

#include "driver/logging/backend/category.h"
#include "driver/logging/backend/configure_failure.h"
#include "driver/logging/backend/daily_rolling_file_appender.h"
#include "driver/logging/backend/logcat_appender.h"
#include "driver/logging/backend/ostream_appender.h"
#include "driver/logging/backend/rolling_file_appender.h"
#include "driver/logging/log_test_util.h"

namespace Plix10::LogBackend {
namespace {

class PropertyConfiguratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset here as well as in TearDown, because tests outside this fixture may leave categories
    // or appenders behind.
    PropertyConfigurator::reset();
    folder = LogTest::scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { PropertyConfigurator::reset(); }

  void configure(const std::string& text) {
    std::istringstream in(text);
    PropertyConfigurator::configure(in);
  }
  std::string folder;
};

TEST_F(PropertyConfiguratorTest, BuildsCategoriesAppendersAndLayouts) {
  // Must be set before configure(), since variables are replaced while the text is loaded.
  setenv("PLIX_CONF_TEST_DIR", folder.c_str(), 1);
  configure(
      "# comment line\n"
      "log4cpp.rootCategory=ERROR, daily\n"
      "log4cpp.category.Transport = DEBUG , roll, logcat  # trailing comment\n"
      "log4cpp.category.Quiet=\n"
      "log4cpp.appender.console=ConsoleAppender\n"
      "log4cpp.appender.console.layout=PatternLayout\n"
      "log4cpp.appender.logcat=LogCatAppender\n"
      "log4cpp.appender.logcat.layout=PatternLayout\n"
      "log4cpp.appender.logcat.layout.ConversionPattern=%p %m\n"
      "log4cpp.appender.daily=DailyRollingFileAppender\n"
      "log4cpp.appender.daily.fileName=${PLIX_CONF_TEST_DIR}/d.log\n"
      "log4cpp.appender.daily.maxDaysKeep=14\n"
      "log4cpp.appender.daily.layout=PatternLayout\n"
      "log4cpp.appender.daily.layout.ConversionPattern=[%c] %m%n\n"
      "log4cpp.appender.roll=org.apache.log4j.RollingFileAppender\n"
      "log4cpp.appender.roll.fileName=" +
      folder +
      "/r.log\n"
      "log4cpp.appender.roll.maxFileSize=2048\n"
      "log4cpp.appender.roll.maxBackupIndex=3\n"
      "log4cpp.appender.roll.threshold=WARN\n"
      "log4cpp.appender.roll.layout=PatternLayout\n");
  EXPECT_EQ(Category::getRoot().getPriority(), Priority::ERROR);
  Category& transport = Category::getInstance("Transport");
  EXPECT_EQ(transport.getPriority(), Priority::DEBUG);
  // roll and logcat; the trailing comment after them must not become part of a name.
  EXPECT_EQ(transport.getAllAppenders().size(), 2u);
  EXPECT_EQ(Category::getInstance("Quiet").getPriority(), Priority::NOTSET);
  // "Quiet=" sets no priority of its own, so the effective one comes from the root.
  EXPECT_EQ(Category::getInstance("Quiet").getChainedPriority(), Priority::ERROR);

  auto* daily = dynamic_cast<DailyRollingFileAppender*>(Appender::getAppender("daily"));
  ASSERT_NE(daily, nullptr);
  EXPECT_EQ(daily->fileName(), folder + "/d.log");
  EXPECT_EQ(daily->getMaxDaysToKeep(), 14u);
  auto* roll = dynamic_cast<RollingFileAppender*>(Appender::getAppender("roll"));
  // The type was written with a dotted prefix, of which only the last part counts.
  ASSERT_NE(roll, nullptr);
  EXPECT_EQ(roll->getMaxFileSize(), 2048u);
  EXPECT_EQ(roll->getMaxBackupIndex(), 3u);
  EXPECT_EQ(roll->getThreshold(), Priority::WARN);
  EXPECT_NE(dynamic_cast<LogCatAppender*>(Appender::getAppender("logcat")), nullptr);
  // No category lists console, yet it exists: appenders are built from their own keys, whether
  // used or not.
  EXPECT_NE(dynamic_cast<OstreamAppender*>(Appender::getAppender("console")), nullptr);
  // Sorted by name, as the keys come out of a map, although the text has Transport first.
  EXPECT_EQ(PropertyConfigurator::configuredCategories(), (std::vector<std::string>{"Quiet", "Transport"}));

  // The transport line reaches the root's file too (additivity is the configurator's default).
  transport.log(Priority::INFO, "hello");
  EXPECT_EQ(LogTest::readFile(folder + "/d.log"), "[Transport] hello\n");
}

TEST_F(PropertyConfiguratorTest, DefaultsOfFileAppenders) {
  const std::string file = folder + "/f.log";
  configure(
      "log4cpp.rootCategory=INFO, f, d\n"
      "log4cpp.appender.f=FileAppender\n"
      "log4cpp.appender.f.fileName=" +
      file +
      "\n"
      "log4cpp.appender.f.append=false\n"
      "log4cpp.appender.f.layout=BasicLayout\n"
      "log4cpp.appender.d=DailyRollingFileAppender\n"
      "log4cpp.appender.d.fileName=" +
      folder +
      "/d.log\n"
      "log4cpp.appender.d.layout=PatternLayout\n");
  auto* f = dynamic_cast<FileAppender*>(Appender::getAppender("f"));
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->getAppend());
  EXPECT_EQ(f->getMode(), 0644u);
  // Without maxDaysKeep the configurator passes 0, and the appender then reports 30 days.
  EXPECT_EQ(dynamic_cast<DailyRollingFileAppender*>(Appender::getAppender("d"))->getMaxDaysToKeep(), 30u);
  // Closes and deletes f and d, so the second text starts from no appenders.
  PropertyConfigurator::reset();

  configure(
      "log4cpp.rootCategory=INFO, r, n\n"
      "log4cpp.appender.r=RollingFileAppender\n"
      "log4cpp.appender.r.fileName=" +
      folder +
      "/r.log\n"
      "log4cpp.appender.r.layout=PatternLayout\n"
      "log4cpp.appender.n=FileAppender\n"
      "log4cpp.appender.n.layout=PatternLayout\n");
  auto* r = dynamic_cast<RollingFileAppender*>(Appender::getAppender("r"));
  ASSERT_NE(r, nullptr);
  // 10 * 1024 * 1024, the configurator's default.
  EXPECT_EQ(r->getMaxFileSize(), 10485760u);
  EXPECT_EQ(r->getMaxBackupIndex(), 1u);
  EXPECT_TRUE(r->getAppend());
  auto* n = dynamic_cast<FileAppender*>(Appender::getAppender("n"));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->fileName(), "foobar");  // the file name when none is given
  // The reset closes the file before it is removed. "foobar" is a relative name, so it lies in the
  // working directory and not in the scratch folder.
  PropertyConfigurator::reset();
  std::remove("foobar");
}

TEST_F(PropertyConfiguratorTest, FailuresNameTheFault) {
  const std::string layout = "log4cpp.appender.a.layout=PatternLayout\n";
  struct Case {
    std::string text;
    const char* want;
  };
  // The texts with a faulty appender need no rootCategory line, because appenders are built before
  // any category is looked up. The empty root priority fails since the root cannot take NOTSET.
  const Case kCases[] = {
      {"", "Unable to find category: rootCategory"},
      {"log4cpp.rootCategory=INFO, a\n", "Appender 'a' not found for category 'rootCategory'"},
      {"log4cpp.rootCategory=LOUD\n", "unknown priority name: 'LOUD' for category 'rootCategory'"},
      {"log4cpp.rootCategory=\n", "cannot set priority NOTSET on Root Category for category 'rootCategory'"},
      {"log4cpp.appender.a=Nowhere\n" + layout, "Appender 'a' has unknown type 'Nowhere'"},
      {"log4cpp.appender.a=LogCatAppender\n", "Missing layout property for appender 'a'"},
      {"log4cpp.appender.a=LogCatAppender\nlog4cpp.appender.a.layout=XmlLayout\n",
       "Unknown layout type 'XmlLayout' for appender 'a'"},
      {"log4cpp.appender.a.layout=PatternLayout\n", "partial appender definition : appender.a.layout"},
      {"log4cpp.appender.a=LogCatAppender\n" + layout + "log4cpp.appender.a.layout.ConversionPattern=%q\n",
       "unknown conversion specifier 'q' in '%q' at index -1"},
      {"log4cpp.appender.a=LogCatAppender\n" + layout + "log4cpp.appender.a.threshold=LOUD\n",
       "unknown priority name: 'LOUD' for threshold of appender 'a'"},
  };
  for (const auto& c : kCases) {
    try {
      configure(c.text);
      ADD_FAILURE() << "no failure for " << c.text;
    } catch (const ConfigureFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.want) << c.text;
    }
    // What was set up before a failure stays, so each case has to clear it for the next.
    PropertyConfigurator::reset();
  }
}

TEST(PropertiesTest, VariablesKeysAndValues) {
  setenv("PLIX_PROP_TEST", "env", 1);
  // Makes sure that the name is unknown even if the caller's environment defines it.
  unsetenv("PLIX_PROP_UNSET");
  std::istringstream in(
      "log4cpp.base = first\n"
      "log4cpp.base = second\n"
      "a=${PLIX_PROP_TEST}/x\n"
      "b=${base}-${PLIX_PROP_UNSET}-${${}-${open\n"
      "log4j.c=\tvalue\t\r\n"
      "no equals sign\n");
  Properties properties;
  properties.load(in);
  // The second "base" line is ignored, and b below also sees "first".
  EXPECT_EQ(properties.getString("base", ""), "first");
  EXPECT_EQ(properties.getString("a", ""), "env/x");
  // Piece by piece: ${base} gives "first", the unset name gives nothing, "${${}" gives "${", and
  // "${open" has no closing brace and stays as written.
  EXPECT_EQ(properties.getString("b", ""), "first--${-${open");
  EXPECT_EQ(properties.getString("c", ""), "value");
  // base, a, b and c; the repeated key and the line without '=' add nothing.
  EXPECT_EQ(properties.size(), 4u);
}

TEST(PriorityTest, NamesAndValues) {
  EXPECT_EQ(Priority::getPriorityName(300), "ERROR");
  EXPECT_EQ(Priority::getPriorityName(0), "FATAL");
  EXPECT_EQ(Priority::getPriorityName(800), "NOTSET");
  // 800 is the last value with a name of its own, so 801 and -1 test both ends of the range.
  EXPECT_EQ(Priority::getPriorityName(801), "UNKNOWN");
  EXPECT_EQ(Priority::getPriorityName(-1), "UNKNOWN");
  EXPECT_EQ(Priority::getPriorityValue("EMERG"), 0);
  EXPECT_EQ(Priority::getPriorityValue("INFO"), 600);
  // A number between two named priorities is taken as it is, not rounded to 400 or 500.
  EXPECT_EQ(Priority::getPriorityValue("450"), 450);
  // Names are case-sensitive, and "info" is no number either, so it throws.
  EXPECT_THROW(Priority::getPriorityValue("info"), std::invalid_argument);
}

}  // namespace
}  // namespace Plix10::LogBackend
