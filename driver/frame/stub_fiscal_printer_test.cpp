/*
 * Checks what a device answers when it implements almost nothing itself. The operation list is
 * generated from the same include file that declares the operations, and each entry is called
 * through a member pointer on a test device. Operations without an implementation must raise error
 * 11 and leave the output list untouched. The remaining tests cover interface defaults, the
 * marking table and the version and setting helpers of the base device.
 */
#include "driver/frame/stub_fiscal_printer.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/fiscal_printer_error.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/test_device_test_util.h"
#include "driver/params/param_ids.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/utils/cmd_buf_test_bytes.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {
namespace {

using Operation = void (FiscalPrinter::*)(const Utils::Properties&, Utils::Properties&, const Utils::Properties&);
// One row of the operation list; the stub column is kept as text so that a test can select rows by
// it.
struct NamedOperation {
  const char* name;
  const char* stub;
  Operation operation;
};

// The macro must be defined before the include, which expands it once per operation. It keeps the
// name, the stub column and the member pointer and drops the other columns.
const std::vector<NamedOperation> kOperations = {
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) {#name, #stub, &FiscalPrinter::name},
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
};

using Utils::TestBytes::hex;

class StubDeviceTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so the lists are reset on that path too.
  ~StubDeviceTest() override {
    in.reset();
    out.reset();
    user.reset();
  }
  // Declared before the device, which receives it on construction; members are built in this order
  // and destroyed in reverse.
  Testing::TestScript script;
  Testing::TestFiscalPrinter device{nullptr, Settings(), script};
  Utils::Properties in, out, user;
};

TEST_F(StubDeviceTest, EveryUnimplementedOperationAnswersNotSupportedAndLeavesTheOutputAlone) {
  in.values.push_back(new Utils::StringProperty(65536, L"text"));
  // A marker in the output: any operation that adds, removes or changes something before failing
  // is noticed below.
  out.values.push_back(new Utils::IntegerProperty(Params::LIBPLIX_PARAM_MODE, 7));
  int failing = 0;
  for (const NamedOperation& op : kOperations) {
    // BASE rows are included because the base device, too, answers most of them with error 11.
    // Rows with another stub kind are left out.
    if (std::string(op.stub) != "STUB" && std::string(op.stub) != "BASE") continue;
    if (std::string(op.name) == "printText") continue;  // the test device carries it out
    // The base device carries these out without a register.
    static const std::set<std::string> kOffline{"utilCalcTax",          "formTLV",
                                                "formNomenclature",     "tagInfo",
                                                "utilConvertTagValue",  "utilContainerVersions",
                                                "getSettingMapping",    "reflectionCall",
                                                "uploadDriverScript",   "execDriverScript",
                                                "execDriverScriptByID", "getRemoteServerInfo"};
    if (kOffline.count(op.name)) continue;
    try {
      (device.*op.operation)(in, out, user);
      ADD_FAILURE() << op.name << " did not fail";
    } catch (const Utils::Exception& e) {
      ++failing;
      // The stub throws code 11 with empty text; the description expected below is filled in when
      // the error is made from the exception.
      FiscalPrinterError error(e);
      EXPECT_EQ(error.code(), 11) << op.name;
      EXPECT_EQ(error.description(), L"Не поддерживается в данной версии") << op.name;
    }
    // ASSERT and not EXPECT, since the next line indexes the first element.
    ASSERT_EQ(out.size(), 1u) << op.name;
    EXPECT_EQ(out.values[0]->asInteger(), 7u);
  }
  // Proves that the filters above did not skip too much. Adding an operation that fails, or
  // implementing one in the base device, changes this number.
  EXPECT_EQ(failing, 87);
}

TEST_F(StubDeviceTest, ContinuePrintReturnsAtOnce) {
  EXPECT_NO_THROW(device.continuePrint(in, out, user));
  EXPECT_TRUE(out.empty());
}

TEST_F(StubDeviceTest, InterfaceDefaults) {
  bool shift = true, document = true;
  // The qualified name turns off virtual dispatch, so the interface's own default runs even if the
  // device overrides it. Both flags start as true and must not be cleared.
  static_cast<FiscalPrinter&>(device).FiscalPrinter::getStateForAssistant(shift, document);
  EXPECT_TRUE(shift);
  EXPECT_TRUE(document);

  // Starts with text so that a write to the message would show.
  std::wstring message = L"as it was";
  EXPECT_FALSE(device.validateMergePositionsSupport(message, true));
  EXPECT_EQ(message, L"as it was");
  EXPECT_FALSE(device.isDoubtful());

  EXPECT_EQ(device.errorRecommendation(), L"");
  device.setErrorRecommendation(L"Проверьте бумагу");
  EXPECT_EQ(device.errorRecommendation(), L"Проверьте бумагу");

  Monitoring::MonitoringDeviceSettings monitoring = device.getMonitoringDeviceSettings();
  EXPECT_EQ(monitoring.electronically, 0);
  EXPECT_TRUE(monitoring.deviceSettings.empty());
  EXPECT_FALSE(monitoring.mergeAll || monitoring.mergeMarks || monitoring.autoMeasurementUnit ||
               monitoring.autoTimeSync || monitoring.nonFiscal || monitoring.receiptSize);
}

TEST_F(StubDeviceTest, MarkingTableIsCopiedInAndOut) {
  Quen::MarkingTable table;
  Quen::MarkingCode code;
  code.code = Utils::CmdBuf(std::vector<uint8_t>{'0', '1', '2'});
  table.append(code);
  table.accept(1);
  device.setMarkingTable(table);

  Quen::MarkingTable copy = device.markingTable();
  EXPECT_EQ(copy.count(), 1);
  // Clearing the returned table must not empty the one the device holds.
  copy.clear();
  EXPECT_EQ(device.markingTable().count(), 1);
}

TEST(BaseDevice, NumberToVersionP5) {
  struct Case {
    uint32_t version;
    const wchar_t* text;
  };
  // The top byte, the middle 16 bits and the low byte become the three parts. 0x05000123 splits
  // into 05, 0001 and 23, giving 5.1.35; 0x0A0A0800 splits into 0A, 0A08 and 00, giving 10.2568.0.
  const Case kCases[] = {
      {0x05000123u, L"5.1.35"}, {0, L"0.0.0"}, {0xFFFFFFFFu, L"255.65535.255"}, {0x0A0A0800u, L"10.2568.0"}};
  Testing::TestScript script;
  Testing::TestFiscalPrinter device(nullptr, Settings(), script);
  for (const Case& c : kCases) EXPECT_EQ(device.numberToVersionP5(c.version), c.text) << c.version;
}

TEST(BaseDevice, DriverVersionRecord) {
  Testing::TestScript script;
  Testing::TestFiscalPrinter device(nullptr, Settings(), script);
  EXPECT_EQ(hex(device.driverVersionToBuffer()), "0A 0A 08 00 00 72 00 00 00 00 00 00 00 00 00 00");
  struct Case {
    const wchar_t* version;
    const char* bytes;
  };
  // The text after the dash fills the last ten of 16 bytes, padded with zeros. "rc-2" keeps its
  // own dash, and "abcdefghijkl" is cut after "j". A dash at the very start does not begin a
  // suffix.
  const Case kCases[] = {
      {L"10.10.8.0-rc-2", "0A 0A 08 00 00 72 72 63 2D 32 00 00 00 00 00 00"},
      {L"10.10.8.0-abcdefghijkl", "0A 0A 08 00 00 72 61 62 63 64 65 66 67 68 69 6A"},
      {L"-10.10.8.0", "0A 0A 08 00 00 72 00 00 00 00 00 00 00 00 00 00"},
  };
  for (const Case& c : kCases) EXPECT_EQ(hex(BaseFiscalPrinter::driverVersionRecord(c.version)), c.bytes);
}

// The device finds the setting value of a setting read with it: the first
// parameter with that id, and no other.
TEST(BaseDevice, SettingValuePredicate) {
  struct Case {
    int32_t id;
    bool found;
  };
  // The ids directly below and above the wanted one guard against a range comparison.
  const Case kCases[] = {{Params::LIBPLIX_PARAM_SETTING_VALUE, true},
                         {Params::LIBPLIX_PARAM_SETTING_VALUE - 1, false},
                         {Params::LIBPLIX_PARAM_SETTING_VALUE + 1, false},
                         {1008, false}};
  for (const Case& c : kCases) {
    const Utils::IntegerProperty value(c.id, 1);
    EXPECT_EQ(BaseFiscalPrinter::findSettingValuePredicate(&value), c.found) << c.id;
  }

  Utils::Properties read;
  read.append(std::make_unique<Utils::IntegerProperty>(Params::LIBPLIX_PARAM_SETTING_ID, 7));
  read.append(std::make_unique<Utils::IntegerProperty>(Params::LIBPLIX_PARAM_SETTING_VALUE, 1));
  read.append(std::make_unique<Utils::IntegerProperty>(Params::LIBPLIX_PARAM_SETTING_VALUE, 2));
  const auto found = std::find_if(read.begin(), read.end(), &BaseFiscalPrinter::findSettingValuePredicate);
  // Index 1 is the first of the two matching parameters; the setting id at index 0 is passed over.
  EXPECT_EQ(found - read.begin(), 1);
  read.reset();
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
