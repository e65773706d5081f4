#include "driver/frame/handles.h"

#include <gtest/gtest.h>

#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/logging/logger.h"

namespace Plix10 {
namespace {

TEST(Handles, CreateFindAndDestroy) {
  FiscalPrinter::Testing::TestDetectorScope device;
  Handles& registry = handles();
  size_t before = registry.size();

  FiscalPrinter::FiscalPrinterHandle* anonymous = registry.create(nullptr, false);
  FiscalPrinter::FiscalPrinterHandle* first = registry.create(L"kassa", false);
  FiscalPrinter::FiscalPrinterHandle* second = registry.create(L"kassa", true);
  EXPECT_EQ(registry.size(), before + 3);
  std::vector<std::wstring> ids = registry.getAllIds();
  ASSERT_EQ(ids.size(), before + 3);
  EXPECT_EQ(ids[before], L"");
  EXPECT_EQ(ids[before + 1], L"kassa");
  EXPECT_EQ(ids[before + 2], L"kassa");

  Handle found = registry.findHandle(second);
  EXPECT_TRUE(found.isValid());
  EXPECT_EQ(found.id(), L"kassa");
  EXPECT_EQ(found.handle(), second);

  int local = 0;
  EXPECT_FALSE(registry.findHandle(&local).isValid());
  EXPECT_FALSE(registry.findHandle(nullptr).isValid());
  EXPECT_EQ(registry.findHandle(nullptr).id(), L"");
  registry.destroy(&local);
  EXPECT_EQ(registry.size(), before + 3);

  registry.destroy(first);
  EXPECT_FALSE(registry.findHandle(first).isValid());
  EXPECT_TRUE(registry.findHandle(second).isValid());
  registry.destroy(second);
  registry.destroy(anonymous);
  EXPECT_EQ(registry.size(), before);
  EXPECT_EQ(registry.isEmpty(), before == 0);
}

// The log configuration is watched while a handle exists: the first handle
// starts the poll, the last one to go stops it, and a next first handle
// starts it again.
TEST(Handles, TheLogPollRunsWhileAHandleExists) {
  FiscalPrinter::Testing::TestDetectorScope device;
  Handles& registry = handles();
  ASSERT_TRUE(registry.isEmpty());
  Logger& logger = Logger::instance();
  EXPECT_FALSE(logger.isPolling());
  for (int round = 0; round < 2; ++round) {
    FiscalPrinter::FiscalPrinterHandle* first = registry.create(L"poll", false);
    EXPECT_TRUE(logger.isPolling()) << round;
    FiscalPrinter::FiscalPrinterHandle* second = registry.create(nullptr, false);
    registry.destroy(first);
    EXPECT_TRUE(logger.isPolling()) << round;
    registry.destroy(second);
    EXPECT_FALSE(logger.isPolling()) << round;
  }
}

TEST(Handles, FailingConstructionAddsNothing) {
  FiscalPrinter::Testing::DetectorFactoryScope failing(
      [](void*, const FiscalPrinter::Settings&) -> FiscalPrinter::FiscalPrinterDetector* {
        throw Utils::Exception(9, L"");
      });
  size_t before = handles().size();
  EXPECT_THROW(handles().create(L"broken", false), Utils::Exception);
  EXPECT_EQ(handles().size(), before);
}

}  // namespace
}  // namespace Plix10
