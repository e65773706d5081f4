/*
 * Checks what a handle passes on when it makes a script context, with a fake engine that records
 * the calls it receives. The tests ask the handle for contexts, with and without uploaded scripts,
 * and compare the fake's record with the expected one. The fake is bound only while its scope
 * object lives, so outside that scope the handle finds no engine.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "driver/frame/fake_script_context_test_util.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/test_device_test_util.h"

namespace Plix10::FiscalPrinter {
namespace {

class HandleScriptContextTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("VKD10_AO_CONFIG"); }
  // Declared before the handle, so it is constructed first and destroyed after it.
  Testing::TestDetectorScope device;
  FiscalPrinterHandle handle{true};
};

TEST_F(HandleScriptContextTest, NoEngineBoundGivesNoContext) {
  handle.uploadJsonScript(L"sell", L"function execute(t) {}");
  EXPECT_EQ(handle.scriptContext(Scripts::Context::None), nullptr);
}

TEST_F(HandleScriptContextTest, ContextReceivesTheUploadedScriptsInOrderAndTheScriptsFolder) {
  Scripts::Testing::FakeEngineScope engine;
  Settings settings;
  settings.ScriptsPath = L"/opt/скрипты";
  handle.reset(settings);
  // Uploaded out of key order, and one name twice: the last text counts.
  handle.uploadLibraryScript(L"utils", L"u");
  handle.uploadExecutableScript(L"b", L"exec b");
  handle.uploadExecutableScript(L"a", L"exec a");
  handle.uploadJsonScript(L"sell", L"old");
  handle.uploadJsonScript(L"closeShift", L"close");
  handle.uploadJsonScript(L"sell", L"продажа");
  handle.setSettingsScript(L"settings text");

  const auto context = handle.scriptContext(Scripts::Context::WithoutDeviceSettings);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(engine.engine.created, 1);
  EXPECT_EQ(engine.engine.scriptsPath, L"/opt/скрипты");
  EXPECT_EQ(engine.engine.flags, Scripts::Context::WithoutDeviceSettings);
  // The settings script comes first, then JSON, executable and library scripts. Within a kind the
  // handle's maps sort by key, so closeShift precedes sell and a precedes b, whatever the upload
  // order.
  const std::vector<std::wstring> expected = {
      L"settings settings text", L"json closeShift=close", L"json sell=продажа",
      L"exec a=exec a",          L"exec b=exec b",         L"library utils=u",
  };
  EXPECT_EQ(engine.engine.calls, expected);
}

TEST_F(HandleScriptContextTest, EachContextIsNewAndTheEngineCanBeUnbound) {
  {
    Scripts::Testing::FakeEngineScope engine;
    const auto first = handle.scriptContext(Scripts::Context::None);
    const auto second = handle.scriptContext(Scripts::Context::None);
    ASSERT_NE(first, nullptr);
    // Both contexts are still alive here, so equal addresses could only mean one shared context,
    // not reused memory.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(engine.engine.created, 2);
    // Nothing uploaded: only the (empty) settings script is handed over.
    EXPECT_EQ(engine.engine.calls, (std::vector<std::wstring>{L"settings ", L"settings "}));
  }
  EXPECT_EQ(handle.scriptContext(Scripts::Context::None), nullptr);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
