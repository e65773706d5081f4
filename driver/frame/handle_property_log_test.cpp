#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/logging/logger.h"
#include "driver/params/property.h"

namespace Plix10::FiscalPrinter {
namespace {

// Counts how often its text is asked for the log.
class CountedNumber : public Utils::IntegerProperty {
 public:
  CountedNumber(int id, std::atomic<int>& asked) : IntegerProperty(id, 7), asked_(asked) {}
  std::wstring printableText() const override {
    ++asked_;
    return IntegerProperty::printableText();
  }
  Property* copy() const override { return new CountedNumber(id(), asked_); }

 private:
  std::atomic<int>& asked_;
};

// The parameter lines cost a name look-up and a secret scan of every value:
// with the category switched off, none of it is done.
class PropertyLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("VKD10_AO_CONFIG");
    const char* tmp = std::getenv("PLIX_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(tmp ? tmp : "/tmp") / "property_lines";
    std::filesystem::create_directories(folder);
    const std::filesystem::path config = folder / "quiet.properties";
    std::ofstream(config) << "log4cpp.rootCategory=FATAL\nlog4cpp.category.FiscalPrinter=FATAL\n";
    setenv("VKD10_LOG_CONFIG_FILE", config.c_str(), 1);
    Logger::instance().reconfigure();
  }
  void TearDown() override {
    Logger::instance().setLineObserver(nullptr);
    unsetenv("VKD10_LOG_CONFIG_FILE");
    Logger::instance().reconfigure();
  }

  Testing::TestDetectorScope device;
  FiscalPrinterHandle handle{true};
  std::atomic<int> asked{0};
};

TEST_F(PropertyLinesTest, ValuesAreNotFormattedWhileTheLinesAreOff) {
  handle.addInputProperty(new CountedNumber(70001, asked));
  handle.outputProperties().append(std::make_unique<CountedNumber>(70002, asked));
  handle.logInputProperties("printText");
  handle.logOutputProperties("printText");
  EXPECT_EQ(asked, 0);

  // Someone reads the lines: the same calls format both values.
  Logger::instance().setLineObserver([](const Logger::Line&) {});
  handle.logInputProperties("printText");
  handle.logOutputProperties("printText");
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
