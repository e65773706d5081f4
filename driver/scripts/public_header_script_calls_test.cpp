// The public header against what the script and task calls really read and
// fill: each runs on a handle's device with every parameter id set, each
// value noting when it is taken: the ids it took must be those the header's
// lines say it reads, and every id it filled one they say it fills. These calls need
// the handle's script engine, which the device-level check has not; they run
// as the call frame runs them, without its log, which reads every input.
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/capi/libplix10_header_scan.h"
#include "driver/frame/fiscal_printer.h"
#include "driver/params/noting_value_test_util.h"
#include "driver/scripts/json_task_test_support.h"
#include "driver/scripts/script_context_impl.h"

namespace Plix10::Scripts {
namespace {

using FiscalPrinter::Tasks::Testing::OpenHandle;
using FiscalPrinter::Testing::RecordingDeviceScope;

class PublicHeaderScriptCalls : public ::testing::Test {
 protected:
  PublicHeaderScriptCalls() : previous_(setContextFactory(&ScriptContext::make)) {}
  ~PublicHeaderScriptCalls() override { setContextFactory(previous_); }

  RecordingDeviceScope device;
  OpenHandle handle;

 private:
  ContextFactory previous_;
};

TEST_F(PublicHeaderScriptCalls, EachReadsAndFillsOnlyWhatTheHeaderNames) {
  ASSERT_TRUE(handle.opened());
  const auto lines = CapiTest::headerParameterLines();
  const auto& names = CapiTest::tableParameterNames();
  using Operation =
      void (FiscalPrinter::FiscalPrinter::*)(const Utils::Properties&, Utils::Properties&, const Utils::Properties&);
  struct Call {
    const char* name;
    Operation run;
  };
  const Call calls[] = {{"libplix_exec_driver_script", &FiscalPrinter::FiscalPrinter::execDriverScript},
                        {"libplix_exec_driver_script_by_id", &FiscalPrinter::FiscalPrinter::execDriverScriptByID},
                        {"libplix_upload_driver_script", &FiscalPrinter::FiscalPrinter::uploadDriverScript},
                        {"libplix_process_json", &FiscalPrinter::FiscalPrinter::processJson},
                        {"libplix_validate_json", &FiscalPrinter::FiscalPrinter::validateJson}};
  // Kept for the whole run: the handle may keep copies of its inputs.
  static std::set<int32_t> seen;
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    seen.clear();
    for (const auto& [id, name] : names) handle.live()->addInputProperty(new Utils::Testing::NotingValue(id, seen));
    FiscalPrinter::FiscalPrinterHandle* live = handle.live();
    live->resetOutputProperties();  // as the frame empties it before a call
    try {
      (live->impl()->*call.run)(live->inputProperties(), live->outputProperties(), live->userProperties());
    } catch (const Utils::Exception&) {
      // A refusal after the reads is as good as a success here.
    }
    // Each takes all its inputs before it can fail on these values, so
    // what it took is exactly what the header says it reads.
    std::set<std::string> took, named;
    for (int32_t id : seen) took.insert(names.at(id));
    for (const auto& [name, line] : lines)
      if (line.readBy.count(call.name)) named.insert(name);
    EXPECT_EQ(took, named);
    for (const Utils::Property* value : handle.live()->outputProperties()) {
      const auto filled = names.find(value->id());
      if (filled != names.end()) {
        EXPECT_TRUE(lines.at(filled->second).filledBy.count(call.name)) << "filled " << filled->second;
      }
    }
    libplix_reset_params(handle.get());
  }
}

}  // namespace
}  // namespace Plix10::Scripts
