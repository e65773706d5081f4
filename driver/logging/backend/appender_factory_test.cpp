/*
 * Exercises the functions that turn string parameters into file, daily rolling and rolling
 * appenders. One test builds each kind and reads its settings back through the concrete type; the
 * other leaves out one required parameter at a time and compares the text of the ConfigureFailure.
 * The FileAppender constructor opens its log file at once, so each test works in a scratch folder
 * named after it.
 */
#include "driver/logging/backend/appender_factory.h"

#include <gtest/gtest.h>

#include "driver/logging/backend/configure_failure.h"
#include "driver/logging/backend/daily_rolling_file_appender.h"
#include "driver/logging/backend/rolling_file_appender.h"
#include "driver/logging/log_test_util.h"

namespace Plix10::LogBackend {
namespace {

class AppenderFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = LogTest::scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  std::string folder;
};

TEST_F(AppenderFactoryTest, BuildsEachKindWithItsDefaults) {
  auto file = create_file_appender({{"name", "f"}, {"filename", folder + "/f.log"}});
  auto* plain = dynamic_cast<FileAppender*>(file.get());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getName(), "f");
  EXPECT_EQ(plain->fileName(), folder + "/f.log");
  EXPECT_TRUE(plain->getAppend());
  EXPECT_EQ(plain->getMode(), 664u);  // the default is the decimal number 664
  EXPECT_FALSE(plain->isCloned());

  // Both optional parameters are given here, with values unlike the defaults. The mode text is
  // read as a decimal number: "420" gives 420, which is 0644 in octal; read as octal it would give
  // 272.
  auto daily = create_daily_roll_file_appender(
      {{"name", "d"}, {"filename", folder + "/d.log"}, {"max_days_keep", "14"}, {"append", "false"}, {"mode", "420"}});
  auto* byDay = dynamic_cast<DailyRollingFileAppender*>(daily.get());
  ASSERT_NE(byDay, nullptr);
  EXPECT_EQ(byDay->getMaxDaysToKeep(), 14u);
  EXPECT_FALSE(byDay->getAppend());
  EXPECT_EQ(byDay->getMode(), 420u);

  auto roll = create_roll_file_appender(
      {{"name", "r"}, {"filename", folder + "/r.log"}, {"max_file_size", "2048"}, {"max_backup_index", "3"}});
  auto* bySize = dynamic_cast<RollingFileAppender*>(roll.get());
  ASSERT_NE(bySize, nullptr);
  EXPECT_EQ(bySize->getMaxFileSize(), 2048u);
  EXPECT_EQ(bySize->getMaxBackupIndex(), 3u);
  EXPECT_TRUE(bySize->getAppend());
}

TEST_F(AppenderFactoryTest, MissingRequiredParameterNamesItAndTheTag) {
  const std::string file = folder + "/x.log";
  struct Case {
    std::unique_ptr<Appender> (*create)(const FactoryParams&);
    FactoryParams params;
    const char* want;
  };
  // Each set lacks exactly one required parameter, so the expected message does not depend on the
  // order in which a factory checks them.
  const Case kCases[] = {
      {create_file_appender, {{"filename", file}}, "Property 'name' required to configure file appender"},
      {create_file_appender, {{"name", "f"}}, "Property 'filename' required to configure file appender"},
      {create_daily_roll_file_appender,
       {{"name", "d"}, {"filename", file}},
       "Property 'max_days_keep' required to configure daily roll file appender"},
      {create_roll_file_appender,
       {{"name", "r"}, {"filename", file}, {"max_backup_index", "1"}},
       "Property 'max_file_size' required to configure roll file appender"},
      {create_roll_file_appender,
       {{"name", "r"}, {"filename", file}, {"max_file_size", "1"}},
       "Property 'max_backup_index' required to configure roll file appender"},
  };
  for (const auto& c : kCases) {
    try {
      c.create(c.params);
      // Not fatal, so the remaining cases still run; an exception of another type leaves the loop
      // and fails the test.
      ADD_FAILURE() << "no failure for " << c.want;
    } catch (const ConfigureFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.want);
    }
  }
}

}  // namespace
}  // namespace Plix10::LogBackend
