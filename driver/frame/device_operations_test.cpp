/*
 * Checks the list in device_operations.inc as plain data, without running an operation. A macro
 * turns each entry into a Row, and the tests compare counts, names and columns with fixed
 * expectations. Adding or removing an operation therefore means changing the numbers here too.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Row {
  std::string name;
  std::string cFunction;
  bool needsOpen;
  std::string frame;
  std::string stub;
};

#define OPEN true
#define ANY false
// The macro must be defined before the include, which then expands to one initializer per entry.
// The # operator makes text of names that need no declaration here; only `device` is used as a
// value, through OPEN and ANY, and the document column is dropped.
const std::vector<Row> kRows = {
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) \
  {#name, #cFunction, device, #frame, #stub},
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
};
#undef OPEN
#undef ANY

TEST(DeviceOperations, OneRowPerCFunctionAndNameBothUnique) {
  ASSERT_EQ(kRows.size(), 102u);
  std::set<std::string> names, functions;
  for (const Row& row : kRows) {
    // insert tells in `second` whether the text was new, so a repeated name fails at its own row.
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_TRUE(functions.insert(row.cFunction).second) << row.cFunction;
    EXPECT_EQ(row.cFunction.rfind("libplix_", 0), 0u) << row.cFunction;
  }
  EXPECT_EQ(kRows.front().name, "runCommand");
  EXPECT_EQ(kRows.back().name, "runFnCommand");
  EXPECT_EQ(kRows.back().cFunction, "libplix_run_fn_command");
}

TEST(DeviceOperations, KindsOfTheStubAndTheFrame) {
  int stub = 0, base = 0, open = 0;
  std::set<std::string> utilities, noLabel, noLog, abstract, noop;
  for (const Row& row : kRows) {
    stub += row.stub == "STUB";
    base += row.stub == "BASE";
    if (row.stub == "ABSTRACT") abstract.insert(row.name);
    if (row.stub == "NOOP") noop.insert(row.name);
    if (row.needsOpen)
      ++open;
    else
      utilities.insert(row.name);
    if (row.frame == "NO_LABEL") noLabel.insert(row.name);
    if (row.frame == "NO_LOG") noLog.insert(row.name);
  }
  // 86 and 14, with one ABSTRACT and one NOOP row, make all 102, so no row has another stub kind.
  EXPECT_EQ(stub, 86);
  EXPECT_EQ(base, 14);
  EXPECT_EQ(abstract, (std::set<std::string>{"readModelFlags"}));
  EXPECT_EQ(noop, (std::set<std::string>{"continuePrint"}));
  EXPECT_EQ(utilities, (std::set<std::string>{"formTLV", "getSettingMapping", "formNomenclature", "utilCalcTax",
                                              "tagInfo", "utilContainerVersions", "utilConvertTagValue", "validateJson",
                                              "getRemoteServerInfo"}));
  // Together with the 9 utilities above this gives 102 again.
  EXPECT_EQ(open, 93);
  EXPECT_EQ(noLabel, (std::set<std::string>{"disableOfdChannel", "enableOfdChannel"}));
  EXPECT_EQ(noLog, (std::set<std::string>{"reflectionCall"}));
}

TEST(DeviceOperations, ExportedNamesThatDifferFromTheOperation) {
  struct Case {
    const char* name;
    const char* cFunction;
  };
  const Case kCases[] = {{"uploadPicture", "libplix_upload_picture_from_file"},
                         {"initTables", "libplix_init_settings"},
                         {"queryDeviceData", "libplix_query_data"},
                         {"queryFNData", "libplix_fn_query_data"},
                         {"getSettingMapping", "libplix_util_mapping"},
                         {"poweroff", "libplix_device_poweroff"},
                         {"removeBTPairedDevices", "libplix_bluetooth_remove_paired_devices"}};
  for (const Case& c : kCases) {
    // Without this flag a renamed or removed operation would pass, as nothing would be compared.
    bool found = false;
    for (const Row& row : kRows) {
      if (row.name == c.name) {
        found = true;
        EXPECT_EQ(row.cFunction, c.cFunction);
      }
    }
    EXPECT_TRUE(found) << c.name;
  }
}

}  // namespace
