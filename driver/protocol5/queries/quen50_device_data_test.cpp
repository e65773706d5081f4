// libplix_query_data on the device: every data type with its outputs in
// order and of their kinds, read from what the simulated register answered;
// the refusals in the order the device checks them; short answers.
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/device_data_cases.h"
#include "driver/protocol5/queries/device_data_request.h"
#include "driver/protocol5/queries/output_test_support.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using DeviceDataCases::exchangeReport;
using DeviceDataCases::noSetup;
using DeviceDataCases::Row;
using DeviceDataCases::Selectors;
using DeviceDataCases::Setup;

// Runs device data queries against a register seeded with known values. query() reduces one
// request to printable output lines and an error code, and expectRows() compares those with a
// table, setting the fixture up afresh for each row.
class DeviceDataTest : public Rig {
 protected:
  // The order matters: the state is reset before start() and seeded after it, so start-up meets a
  // default register and the queries meet the seeded one. The recorded commands are cleared last,
  // or tests that count what a query sent would also count the start-up exchange.
  void SetUp() override {
    Rig::SetUp();
    model.with([](P5Sim::RegisterState& state) { state = P5Sim::RegisterState(); });
    start();
    model.with(DeviceDataCases::seed);
    layer.clearCommands();
  }

  // The data type stays 32 bits wide here, so a test can also ask for a number beyond 16 bits.
  Utils::Properties input(uint32_t dataType, const Selectors& selectors) {
    Utils::Properties in;
    in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_DATA_TYPE, dataType));
    for (const auto& [id, value] : selectors) in.append(std::make_unique<Utils::IntegerProperty>(id, value));
    return in;
  }
  // The outputs, and the error the query ended with (0 when none).
  std::pair<std::vector<std::string>, int> query(uint32_t dataType, const Selectors& selectors = {}) {
    Utils::Properties in = input(dataType, selectors);
    Utils::Properties out, user;
    const int error = errorOf([&] { device->queryDeviceData(in, out, user); });
    // The lines are taken before out is emptied, and after a failed query as well, so a test can
    // see which outputs were added before the error.
    auto lines = describe(out);
    in.reset();
    out.reset();
    return {lines, error};
  }
  // Counts from the last clearCommands(), so a query's own traffic is the difference between two
  // calls.
  size_t sentOn(int channel) const { return layer.codes(channel).size(); }
  void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      // The row's setup changes the already seeded state, so it needs to name only what differs
      // from the seed.
      model.with(row.setup);
      const auto [outputs, error] = query(row.dataType, row.selectors);
      EXPECT_EQ(error, 0);
      EXPECT_EQ(outputs, row.outputs);
      // Every row starts from the register as the fixture made it.
      TearDown();
      // This also runs after the last row, leaving a live fixture for the TearDown() that
      // GoogleTest calls itself at the end of the test.
      SetUp();
    }
  }
};

TEST_F(DeviceDataTest, StateIdentityAndHardwareTypesAnswerTheirOutputsInOrder) {
  expectRows(DeviceDataCases::dataQueryRows());
}

TEST_F(DeviceDataTest, CounterTypesAnswerTheirOutputsInOrder) { expectRows(DeviceDataCases::counterRows()); }

// One request the device must refuse: the inputs, a change to the simulated register, and the
// error code expected.
struct Refusal {
  const char* name;
  uint32_t dataType;
  Selectors selectors;
  Setup setup;
  int error;
  // True demands that neither channel carries a command, so the refusal comes from the inputs
  // alone. False leaves the traffic unchecked; it does not demand that something was sent.
  bool sendsNothing;
};

// Rows with two bad selectors pin the order of the checks, since only the first one met decides
// the error. Receipt type 3 with payment type 10 gives 60, so the payment type is looked at first;
// receipt type 3 with department 6 gives 48, not the 59 that department 6 gives with a valid
// receipt type.
TEST_F(DeviceDataTest, RefusalsComeInTheOrderTheDeviceChecks) {
  const Refusal rows[] = {
      {"unit type missing", LIBPLIX_DT_UNIT_VERSION, {}, noSetup, 8, true},
      {"unknown unit", LIBPLIX_DT_UNIT_VERSION, {{LIBPLIX_PARAM_UNIT_TYPE, 7}}, noSetup, 11, true},
      {"counter type missing", LIBPLIX_DT_CUTTER_RESOURCE, {}, noSetup, 8, true},
      {"head counter type missing", LIBPLIX_DT_TERMAL_RESOURCE, {}, noSetup, 8, true},
      {"entity missing", LIBPLIX_DT_RECEIPT_TAPE_PATH_LENGTH, {}, noSetup, 8, true},
      {"unknown entity",
       LIBPLIX_DT_RECEIPT_TAPE_PATH_LENGTH,
       {{LIBPLIX_PARAM_PRINT_ENTITY_TYPE, 5}},
       noSetup,
       11,
       false},
      {"tape of older firmware",
       LIBPLIX_DT_RECEIPT_TAPE_PATH_LENGTH,
       {{LIBPLIX_PARAM_PRINT_ENTITY_TYPE, LIBPLIX_PET_FISCAL_DOCUMENT}},
       [](P5Sim::RegisterState& s) { s.info.resources.resize(6); },
       11,
       false},
      {"power source missing", LIBPLIX_DT_POWER_SOURCE_STATE, {}, noSetup, 8, true},
      {"font missing", LIBPLIX_DT_FONT_INFO, {}, noSetup, 8, true},
      {"ofd exchange of six fields",
       LIBPLIX_DT_LAST_SENT_OFD_DOCUMENT_DATE_TIME,
       {},
       [](P5Sim::RegisterState& s) {
         // The report carries a date, so only its cut to six fields leads to the refusal. That
         // length counts as not supported (11), unlike the short answers at the end of the table,
         // which give 5.
         s.fnReports.operatorErrors = exchangeReport("150126101500");
         s.fnReports.operatorErrors.resize(6);
       },
       11,
       false},
      {"ism exchange of six fields",
       LIBPLIX_DT_LAST_SENT_ISM_NOTICE_DATE_TIME,
       {},
       [](P5Sim::RegisterState& s) {
         // The marking exchange report follows the same rule as the one above, through its own
         // state field.
         s.fnReports.markingErrors = exchangeReport("150126102000");
         s.fnReports.markingErrors.resize(6);
       },
       11,
       false},
      {"module address of three parts",
       LIBPLIX_DT_MODULE_ADDRESS,
       {},
       [](P5Sim::RegisterState& s) { s.systemInfo.hardware["10"] = {P5Sim::bytesOf("1.2.3")}; },
       268,
       false},
      {"faulty clock", LIBPLIX_DT_DATE_TIME, {}, [](P5Sim::RegisterState& s) { s.clock.faulty = true; }, 179, false},
      {"receipt type missing",
       LIBPLIX_DT_PAYMENT_SUM,
       {{LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH}},
       noSetup,
       8,
       true},
      {"payment type before receipt type",
       LIBPLIX_DT_PAYMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, 3}, {LIBPLIX_PARAM_PAYMENT_TYPE, 10}},
       noSetup,
       60,
       true},
      {"correction payments",
       LIBPLIX_DT_PAYMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL_CORRECTION}, {LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH}},
       noSetup,
       48,
       true},
      {"non-nullable of closed", LIBPLIX_DT_NON_NULLABLE_SUM, {{LIBPLIX_PARAM_RECEIPT_TYPE, 0}}, noSetup, 48, true},
      {"shift tax of correction",
       LIBPLIX_DT_SHIFT_TAX_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL_CORRECTION}, {LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT10}},
       noSetup,
       48,
       true},
      {"shift tax of unknown tax",
       LIBPLIX_DT_SHIFT_TAX_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}, {LIBPLIX_PARAM_TAX_TYPE, 99}},
       noSetup,
       144,
       true},
      {"receipt tax past the answer",
       LIBPLIX_DT_RECEIPT_TAX_SUM,
       {{LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_NO}},
       [](P5Sim::RegisterState& s) { s.info.receiptTaxSums.resize(5); },
       144,
       false},
      {"receipt count of type 3", LIBPLIX_DT_RECEIPT_COUNT, {{LIBPLIX_PARAM_RECEIPT_TYPE, 3}}, noSetup, 48, true},
      {"shift totals without type", LIBPLIX_DT_SHIFT_TOTALS, {}, noSetup, 8, true},
      {"department 6",
       LIBPLIX_DT_DEPARTMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}, {LIBPLIX_PARAM_DEPARTMENT, 6}},
       noSetup,
       59,
       true},
      {"receipt type before department",
       LIBPLIX_DT_DEPARTMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, 3}, {LIBPLIX_PARAM_DEPARTMENT, 6}},
       noSetup,
       48,
       true},
      // Without a settings pattern no register is described.
      {"revenue", LIBPLIX_DT_REVENUE, {}, noSetup, 11, true},
      {"58", 58, {}, noSetup, 11, true},
      // Answers shorter than the fields read.
      {"short module address",
       LIBPLIX_DT_MODULE_ADDRESS,
       {},
       [](P5Sim::RegisterState& s) { s.systemInfo.hardware["10"] = {}; },
       5,
       false},
      {"short ethernet",
       LIBPLIX_DT_ETHERNET_INFO,
       {},
       [](P5Sim::RegisterState& s) { s.systemInfo.network["2"].resize(5); },
       5,
       false},
      {"short shift counters",
       LIBPLIX_DT_PAYMENT_SUM,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL}, {LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_OTHER}},
       [](P5Sim::RegisterState& s) { s.info.shiftCounters["1"].resize(5); },
       5,
       false},
      {"short scripts",
       LIBPLIX_DT_SCRIPTS_INFO,
       {},
       [](P5Sim::RegisterState& s) { s.settingsPattern.shortIdentifierAnswer = true; },
       5,
       false},
      {"short model", LIBPLIX_DT_MODEL_INFO, {}, [](P5Sim::RegisterState& s) { s.info.versions.resize(2); }, 5, false},
      {"short uptime",
       LIBPLIX_DT_DEVICE_UPTIME,
       {},
       [](P5Sim::RegisterState& s) { s.systemInfo.uptime.clear(); },
       5,
       false},
  };
  for (const Refusal& row : rows) {
    SCOPED_TRACE(row.name);
    model.with(row.setup);
    // Both counts are taken after the setup and just before the query, so the comparison below
    // sees this query's commands only.
    const size_t fiscalBefore = sentOn(kFiscal), systemBefore = sentOn(P5Sim::kSystemChannel);
    const auto [outputs, error] = query(row.dataType, row.selectors);
    EXPECT_EQ(error, row.error);
    // None of these refusals may leave a partly filled answer behind.
    EXPECT_TRUE(outputs.empty());
    if (row.sendsNothing) {
      EXPECT_EQ(sentOn(kFiscal), fiscalBefore);
      EXPECT_EQ(sentOn(P5Sim::kSystemChannel), systemBefore);
    }
    // A row may have cut answers or broken the clock, so the next one needs a newly seeded
    // register.
    TearDown();
    SetUp();
  }
}

// The dispatch is a plain lookup, so no device is started. Walking all 16-bit values catches both
// a listed type without a branch and a branch missing from the list; a new branch therefore needs
// its number added here and the count below raised.
TEST(DeviceDataDispatch, EveryListedTypeHasItsBranchAndNoOtherDoes) {
  const std::set<uint16_t> listed{0,  1,  2,  7,  8,  9,  10, 11, 13, 14, 15, 16, 17, 18, 19,
                                  21, 23, 24, 25, 26, 27, 29, 30, 33, 34, 35, 36, 40, 41, 42,
                                  43, 44, 45, 46, 47, 49, 50, 51, 52, 53, 54, 55, 56, 57};
  // A set drops duplicates silently, so a number typed twice in the list would show up only as a
  // smaller count.
  ASSERT_EQ(listed.size(), 44u);
  // The counter is wider than the type it stands for: a uint16_t would wrap from 65535 to 0 and
  // the loop would never end.
  for (uint32_t type = 0; type <= 0xFFFF; ++type) {
    const bool branch = deviceDataBranch(static_cast<uint16_t>(type)) != nullptr;
    EXPECT_EQ(branch, listed.count(static_cast<uint16_t>(type)) != 0) << type;
  }
  // No two types share a branch: each reads its own thing.
  std::set<DeviceDataBranch> branches;
  // Equal branches collapse into one set element, so equal sizes prove that the branches are all
  // different.
  for (uint16_t type : listed) branches.insert(deviceDataBranch(type));
  EXPECT_EQ(branches.size(), listed.size());
}

TEST_F(DeviceDataTest, TypesWithoutABranchAskTheSettingsPatternAndSendNothing) {
  // The last value is 65539, whose low 16 bits are 3, a type that has no branch either. Receipt
  // and payment types are passed along so that a missing selector, which gives 8, cannot be what
  // ends the query.
  for (uint32_t type : {3u, 5u, 12u, 20u, 22u, 28u, 31u, 32u, 37u, 38u, 48u, 58u, 1000u, 65535u, 65536u + 3u}) {
    EXPECT_EQ(query(type, {{LIBPLIX_PARAM_RECEIPT_TYPE, 1}, {LIBPLIX_PARAM_PAYMENT_TYPE, 0}}).second, 11) << type;
  }
  EXPECT_TRUE(layer.codes(kFiscal).empty());
  EXPECT_TRUE(layer.codes(P5Sim::kSystemChannel).empty());
}

// Each of a pattern register's three sub-addresses has a place of its own in
// the register number: the first from bit 0, the second from bit 4, the
// third from bit 8.
TEST_F(DeviceDataTest, EachSubAddressOfAPatternRegisterHasItsOwnPlace) {
  // The fixture has already started the device without this pattern. Since the pattern is read at
  // start-up, the device is closed, the state replaced and the device started again.
  device->close();
  model.with([](P5Sim::RegisterState& state) {
    state = P5Sim::RegisterState();
    // A, B and C put the same selector, the department, into one place each; D fills all three
    // places with different selectors, so mixed-up places would give another register number.
    state.settingsPattern.text = R"j({"id": 9, "settings": [], "tags": [], "registers": [
      {"name": "A", "address": 4096, "number": 70, "type": "int", "UISubAddress": [{"number": 0, "type": "department"}]},
      {"name": "B", "address": 4096, "number": 71, "type": "int", "UISubAddress": [{"number": 1, "type": "department"}]},
      {"name": "C", "address": 4096, "number": 72, "type": "int", "UISubAddress": [{"number": 2, "type": "department"}]},
      {"name": "D", "address": 4096, "number": 73, "type": "int",
       "UISubAddress": [{"number": 0, "type": "payment"}, {"number": 1, "type": "receipt"},
                        {"number": 2, "type": "department"}]}]})j";
    // All four registers share address 4096, which is 0x1000. Department slot 2 adds 0x002, 0x020
    // or 0x200 depending on its place. D adds payment slot 1 at bit 0, receipt kind 1 at bit 4 and
    // department slot 2 at bit 8, giving 0x1211. Each register holds a different value, so reading
    // the wrong one shows in the output.
    state.info.registers[0x1002] = "1";
    state.info.registers[0x1020] = "2";
    state.info.registers[0x1200] = "3";
    state.info.registers[0x1211] = "4";
  });
  start(57);  // a model's start-up reads the pattern
  struct Case {
    uint32_t dataType;
    Selectors selectors;
    unsigned registerNumber;
    // The whole expected line in the form id, kind, value.
    const char* output;
  };
  // Department 3 is slot 2, cash is payment slot 1, a sale return receipt kind 1.
  const Case kCases[] = {
      {70, {{LIBPLIX_PARAM_DEPARTMENT, 3}}, 0x1002, "65774 int 1"},
      {71, {{LIBPLIX_PARAM_DEPARTMENT, 3}}, 0x1020, "65774 int 2"},
      {72, {{LIBPLIX_PARAM_DEPARTMENT, 3}}, 0x1200, "65774 int 3"},
      {73,
       {{LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH},
        {LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL_RETURN},
        {LIBPLIX_PARAM_DEPARTMENT, 3}},
       0x1211,
       "65774 int 4"},
  };
  for (const Case& c : kCases) {
    // Start-up and the previous case have sent commands too; only this query's reads may be
    // collected below.
    layer.clearCommands();
    const auto [outputs, error] = query(c.dataType, c.selectors);
    EXPECT_EQ(error, 0) << c.dataType;
    EXPECT_EQ(outputs, std::vector<std::string>{c.output}) << c.dataType;
    std::vector<unsigned> read;
    for (const P5Sim::Command& command : layer.commands(kFiscal)) {
      // The register number is the first two bytes of the second field, low byte first: 0x1211
      // arrives as 0x11, 0x12. The "1002" compared below is the first field's text, the same for
      // every case, and has nothing to do with register 0x1002.
      const P5Sim::Bytes record = command.field(1);
      if (command.code == "Q2" && command.text(0) == "1002" && record.size() >= 2)
        read.push_back(record[0] | (record[1] << 8));
    }
    // Comparing the whole list also fails when the query reads a second register or reads the
    // right one twice.
    EXPECT_EQ(read, std::vector<unsigned>{c.registerNumber}) << c.dataType;
  }
}

TEST_F(DeviceDataTest, WithoutADataTypeNothingIsSent) {
  Utils::Properties in, out, user;
  EXPECT_EQ(errorOf([&] { device->queryDeviceData(in, out, user); }), 8);
  // With another parameter present the input is no longer empty, yet the data type is still the
  // one reported missing.
  in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_UNIT_TYPE, 0));
  try {
    device->queryDeviceData(in, out, user);
    // Without this line a query that does not throw would pass, because the checks sit in the
    // catch block.
    ADD_FAILURE() << "answered without a data type";
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.code(), 8);
    // Code 8 is shared by every missing parameter, so the description has to show which one was
    // meant.
    EXPECT_NE(error.description().find(L"LIBPLIX_PARAM_DATA_TYPE"), std::wstring::npos);
  }
  in.reset();
  EXPECT_TRUE(layer.codes(kFiscal).empty());
}

// The outputs and errors are ignored here; what counts is which commands go out and in which
// order. The record is cleared between queries because it keeps growing otherwise.
TEST_F(DeviceDataTest, CommandsOfTheMultiCommandTypes) {
  query(LIBPLIX_DT_SHIFT_STATE);
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"01", "11"}));  // no "17" for a closed shift
  layer.clearCommands();
  query(LIBPLIX_DT_RECEIPT_STATE);
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"01", "11", "13"}));
  layer.clearCommands();
  query(LIBPLIX_DT_PAYMENT_SUM, {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY}, {LIBPLIX_PARAM_PAYMENT_TYPE, 0}});
  // Stops the test before the indexing below if nothing was sent.
  ASSERT_EQ(layer.commands(kFiscal).size(), 1u);
  EXPECT_EQ(layer.commands(kFiscal)[0].text(0), "3");  // the buy group of "14"
  layer.clearCommands();
  query(LIBPLIX_DT_SHIFT_TAX_SUM, {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY}, {LIBPLIX_PARAM_TAX_TYPE, 2}});
  ASSERT_EQ(layer.commands(kFiscal).size(), 1u);
  // Shift taxes come from a command of their own, but it takes the same group number for a buy
  // receipt as "14" does.
  EXPECT_EQ(layer.commands(kFiscal)[0].code, "15");
  EXPECT_EQ(layer.commands(kFiscal)[0].text(0), "3");
  layer.clearCommands();
  query(LIBPLIX_DT_SCRIPTS_INFO);
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"Q1"}));
}

TEST_F(DeviceDataTest, AShortReceiptSumsAnswerEndsAfterTheOutputsBeforeIt) {
  model.with([](P5Sim::RegisterState& s) { s.info.receiptSums.resize(2); });
  const auto [outputs, error] = query(LIBPLIX_DT_RECEIPT_STATE);
  EXPECT_EQ(error, 5);
  // Unlike the refusals in the table above, this failure leaves outputs behind: they are added
  // while the query proceeds, so a caller can find three values next to error 5.
  EXPECT_EQ(outputs, (std::vector<std::string>{"65545 int 0", "65597 int 0", "65598 int 1"}));
}

TEST_F(DeviceDataTest, TheMacAddressReachesTheAssistantCache) {
  query(LIBPLIX_DT_MAC_ADDRESS);
  EXPECT_EQ(device->assistantCache().data().mac, L"00:1A:2B:3C:4D:5E");
}

// The drawer and paper values are the printing services' own, so only
// their places and kinds are checked here.
std::vector<std::string> idsAndKinds(const std::vector<std::string>& lines) {
  std::vector<std::string> shapes;
  // Cuts a line at its second space: "65594 bool 0" becomes "65594 bool". A line with fewer spaces
  // is kept whole, since find() then gives npos.
  for (const std::string& line : lines) shapes.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
  return shapes;
}

TEST_F(DeviceDataTest, ShortStatus) {
  model.with([](P5Sim::RegisterState& s) {
    s.info.printerStatus = 0x06;  // cover open, no paper
    // doGetPrinterStatus() shifts the second field up by 32 bits, so together with the low half
    // the status becomes 0x100000006.
    s.info.printerStatusHigh = 1;
  });
  const auto [outputs, error] = query(LIBPLIX_DT_SHORT_STATUS);
  ASSERT_EQ(error, 0);
  // The checks below index up to 3, so the test must end here if the count differs.
  ASSERT_EQ(outputs.size(), 4u);
  EXPECT_EQ(idsAndKinds(outputs)[0], "65593 bool");
  EXPECT_EQ(outputs[1], "65594 bool 0");
  EXPECT_EQ(outputs[2], "65595 bool 1");
  EXPECT_EQ(outputs[3], "65748 bool 1");
}

TEST_F(DeviceDataTest, LineLengthAndFontInfo) {
  const auto [line, lineError] = query(LIBPLIX_DT_RECEIPT_LINE_LENGTH);
  ASSERT_EQ(lineError, 0);
  // Output 65601 appears in both answers, second here and first in the font's, so the order is
  // part of what is checked.
  EXPECT_EQ(idsAndKinds(line), (std::vector<std::string>{"65602 int", "65601 int"}));
  const auto [font, fontError] = query(LIBPLIX_DT_FONT_INFO, {{LIBPLIX_PARAM_FONT, 2}});
  ASSERT_EQ(fontError, 0);
  EXPECT_EQ(idsAndKinds(font), (std::vector<std::string>{"65601 int", "65829 int"}));
}

TEST_F(DeviceDataTest, PicturesArrayInfoCountsTheClichePictures) {
  model.with([](P5Sim::RegisterState& s) { s.info.picturesArray = 3; });
  const auto [outputs, error] = query(LIBPLIX_DT_PICTURES_ARRAY_INFO);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(idsAndKinds(outputs), (std::vector<std::string>{"65614 int"}));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
