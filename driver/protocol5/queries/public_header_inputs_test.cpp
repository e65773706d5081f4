// The public header against what the device operations really read: each
// operation runs on the device over the simulated register with every
// parameter id set, each value noting when the operation looks at it, and
// every id it looked at must be among the ids its contract says it reads,
// every id it filled among those it says it fills.
// An operation stops at its first refusal, so this sees a part of what it
// may read; a read the header does not name is a caller's input nobody
// told them about.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/capi/libplix10_header_scan.h"
#include "driver/params/noting_value_test_util.h"
#include "driver/protocol5/queries/fn_query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using Utils::Testing::NotingValue;

struct TableOperation {
  const char* cFunction;
  void (FiscalPrinter::*run)(const Utils::Properties&, Utils::Properties&, const Utils::Properties&);
};

const std::vector<TableOperation>& tableOperations() {
  static const std::vector<TableOperation> rows = {
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) {#cFunction, &FiscalPrinter::name},
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
  };
  return rows;
}

class PublicHeaderInputs : public Rig {};

TEST_F(PublicHeaderInputs, NoOperationReadsAnIdItsContractDoesNotName) {
  const auto contracts = CapiTest::headerContracts();
  ASSERT_EQ(tableOperations().size(), 102u);
  for (const TableOperation& operation : tableOperations()) {
    SCOPED_TRACE(operation.cFunction);
    // Operations that wait for a restart or reach servers, those that run
    // scripts on the handle (this device has none), and the task call whose
    // comment tells its input in prose.
    static const std::set<std::string> skipped = {"libplix_device_reboot",
                                                  "libplix_flash_firmware",
                                                  "libplix_update_fnm_keys",
                                                  "libplix_init_device",
                                                  "libplix_exec_driver_script",
                                                  "libplix_upload_driver_script",
                                                  "libplix_exec_driver_script_by_id",
                                                  "libplix_validate_json",
                                                  "libplix_reflection_call",
                                                  "libplix_process_json"};
    static const std::set<std::string> unsupported = {"libplix_cut", "libplix_reset_summary", "libplix_init_settings",
                                                      "libplix_write_device_setting_raw",
                                                      "libplix_read_device_setting_raw"};
    const std::string name = operation.cFunction;
    if (skipped.count(name)) continue;
    model.with([](P5Sim::RegisterState& state) { state = P5Sim::RegisterState(); });
    start();
    // Kept for the whole run: a device may keep copies of its inputs.
    static std::set<int32_t> seen;
    seen.clear();
    OwnedList in, out, user;
    for (const auto& [id, idName] : CapiTest::tableParameterNames()) in.append(std::make_unique<NotingValue>(id, seen));
    const int error = errorOf([&] { (device.get()->*operation.run)(in, out, user); });
    // The calls the header says no register of this driver supports.
    if (unsupported.count(name)) {
      EXPECT_EQ(error, LIBPLIX_ERROR_NOT_SUPPORTED);
    }
    // What it filled on the way is on its contract too.
    const auto& fills = contracts.at(name).fills;
    for (const Utils::Property* value : out) {
      const auto filled = CapiTest::tableParameterNames().find(value->id());
      if (filled != CapiTest::tableParameterNames().end()) {
        EXPECT_TRUE(fills.count(filled->second)) << "filled " << filled->second;
      }
    }
    out.reset();
    const auto& reads = contracts.at(name).reads;
    // Tag writers take every id up to 65536 as a fiscal tag, TEXT's id
    // included; the header says so once, above the ids.
    seen.erase(LIBPLIX_PARAM_TEXT);
    for (int32_t id : seen)
      EXPECT_TRUE(reads.count(CapiTest::tableParameterNames().at(id))) << CapiTest::tableParameterNames().at(id);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
