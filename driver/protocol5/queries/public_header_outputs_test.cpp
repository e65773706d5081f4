// The public header against what the two data queries really fill: every
// kind of libplix_query_data and libplix_fn_query_data runs on the device
// over the simulated register, and each output must be on the header's id
// line with its type and the kind that fills it; each kind the header names
// for an id must fill it. A caller trusts those lines to know which getter to
// use and which kind to ask for.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/capi/libplix10_header_scan.h"
#include "driver/protocol5/queries/device_data_cases.h"
#include "driver/protocol5/queries/fn_query_test_rig.h"
#include "driver/protocol5/queries/output_test_support.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

// The header's word for a value's type.
std::string headerType(const Utils::Property& value) {
  const std::string kind = kindOf(value);
  if (kind == "string") return "str";
  if (kind == "mac" || kind == "bytes") return "bytearray";
  return kind;
}

// Kind name -> id name -> the header types of what the kind filled.
using Observed = std::map<std::string, std::map<std::string, std::set<std::string>>>;

class PublicHeaderOutputs : public FnQueryRig {
 protected:
  // Runs one kind; records its outputs under `kind` and answers the error.
  int record(const std::string& kind, bool fiscalStorage, OwnedList& in, Observed& observed) {
    OwnedList out, user;
    const int error = errorOf([&] {
      if (fiscalStorage) {
        device->queryFNData(in, out, user);
      } else {
        device->queryDeviceData(in, out, user);
      }
    });
    auto& filled = observed[kind];
    for (const Utils::Property* value : out) {
      // Fiscal tags are ids of their own, not named by the header's lines.
      if (value->id() < 65536) continue;
      const auto name = CapiTest::tableParameterNames().find(value->id());
      if (name == CapiTest::tableParameterNames().end()) {
        ADD_FAILURE() << "an id outside the table: " << value->id();
        continue;
      }
      filled[name->second].insert(headerType(*value));
    }
    return error;
  }
  // Restarts the device on a register as the fixture makes it.
  void restart() {
    TearDown();
    SetUp();
    model.with([](P5Sim::RegisterState& state) { state = P5Sim::RegisterState(); });
    start();
    model.with(DeviceDataCases::seed);
  }
};

// Compares what the kinds filled with the header's lines for `function`;
// `succeeded` are the kinds that ran without error.
void expectHeaderAgrees(const std::string& function, const Observed& observed, const std::set<std::string>& succeeded) {
  const auto lines = CapiTest::headerParameterLines();
  for (const auto& [kind, filled] : observed) {
    for (const auto& [name, types] : filled) {
      SCOPED_TRACE(kind + " filled " + name);
      const auto line = lines.find(name);
      ASSERT_NE(line, lines.end());
      for (const std::string& type : types) EXPECT_TRUE(line->second.types.count(type)) << "type " << type;
      const auto by = line->second.filledBy.find(function);
      ASSERT_NE(by, line->second.filledBy.end()) << line->second.text;
      EXPECT_TRUE(by->second.count(kind)) << line->second.text;
    }
  }
  for (const auto& [name, line] : lines) {
    const auto by = line.filledBy.find(function);
    if (by == line.filledBy.end()) continue;
    EXPECT_FALSE(by->second.empty()) << name << ": " << function << " names no kind";
    for (const std::string& kind : by->second) {
      SCOPED_TRACE(name + " filled by " + kind);
      ASSERT_TRUE(succeeded.count(kind)) << "the kind did not run";
      const auto filled = observed.find(kind);
      EXPECT_TRUE(filled != observed.end() && filled->second.count(name));
    }
  }
}

TEST_F(PublicHeaderOutputs, EveryDeviceDataKindFillsWhatTheHeaderSays) {
  model.with([](P5Sim::RegisterState& state) { state = P5Sim::RegisterState(); });
  start();
  model.with(DeviceDataCases::seed);
  const auto kinds = CapiTest::headerEnumBlock("libplix_data_type");
  ASSERT_GT(kinds.size(), 50u);

  Observed observed;
  std::set<std::string> succeeded;
  std::set<long long> withRows;
  auto rows = DeviceDataCases::dataQueryRows();
  const auto& counters = DeviceDataCases::counterRows();
  rows.insert(rows.end(), counters.begin(), counters.end());
  for (const DeviceDataCases::Row& row : rows) {
    const auto kind = kinds.find(row.dataType);
    if (kind == kinds.end()) continue;  // a type outside the enumeration
    withRows.insert(row.dataType);
    model.with(row.setup);
    OwnedList in;
    in.add(LIBPLIX_PARAM_DATA_TYPE, row.dataType);
    for (const auto& [id, value] : row.selectors) in.add(id, value);
    if (record(kind->second, false, in, observed) == 0) succeeded.insert(kind->second);
    restart();
  }
  // The kinds no row shows run as a caller asks for them; the font kind
  // needs its font.
  for (const auto& [value, kind] : kinds) {
    if (withRows.count(value)) continue;
    OwnedList in;
    in.add(LIBPLIX_PARAM_DATA_TYPE, static_cast<uint32_t>(value));
    if (value == LIBPLIX_DT_FONT_INFO) in.add(LIBPLIX_PARAM_FONT, 2);
    if (record(kind, false, in, observed) == 0) succeeded.insert(kind);
  }
  // Any other number reads the register the settings pattern describes,
  // of whichever type the pattern gives it.
  TearDown();
  SetUp();
  model.with([](P5Sim::RegisterState& state) {
    state = P5Sim::RegisterState();
    DeviceDataCases::publishRegistersPattern(state);
  });
  start(57);  // a model's start-up reads the pattern; the automatic one stops before it
  const std::string patternRegister = "a register of the settings pattern";
  const std::pair<uint32_t, DeviceDataCases::Selectors> reads[] = {
      {58, {{LIBPLIX_PARAM_DEPARTMENT, 3}, {LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL_RETURN}}},
      {59, {}},
      {LIBPLIX_DT_REVENUE,
       {{LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_BUY}, {LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH}}},
  };
  for (const auto& [number, selectors] : reads) {
    OwnedList in;
    in.add(LIBPLIX_PARAM_DATA_TYPE, number);
    for (const auto& [id, value] : selectors) in.add(id, value);
    EXPECT_EQ(record(patternRegister, false, in, observed), 0) << number;
  }
  EXPECT_EQ(observed[patternRegister]["SCRIPT_RESULT"], (std::set<std::string>{"int", "str", "double"}));
  succeeded.insert(patternRegister);
  expectHeaderAgrees("libplix_query_data", observed, succeeded);
}

TEST_F(PublicHeaderOutputs, EveryFiscalStorageKindFillsWhatTheHeaderSays) {
  model.with([](P5Sim::RegisterState& state) { state = P5Sim::RegisterState(); });
  start();
  const auto kinds = CapiTest::headerEnumBlock("libplix_fn_data_type");
  ASSERT_GT(kinds.size(), 20u);
  P5Sim::FnDocument receipt;
  receipt.type = 3;
  receipt.operation = 1;
  receipt.sum = 12345;
  const uint32_t number = store(receipt);
  storage([&](P5Sim::FiscalStorage& s) { s.queries.tickets[number].operatorSign = P5Sim::Bytes(18, 1); });
  // Newer firmware answers longer reports; the optional outputs show then.
  const std::vector<P5Sim::Bytes> exchange = {
      bytes("150126103000"), bytes("0"), bytes("0"), bytes("0"), bytes("5"), bytes("1"), bytes("0"), bytes("1")};
  layer.answer(kFiscal, "05", exchange);
  layer.answer(kFiscal, "07", exchange);
  layer.answer(kFiscal, "34", {bytes("4"), bytes("4"), bytes("4"), bytes("69")});

  Observed observed;
  std::set<std::string> succeeded;
  for (const auto& [value, kind] : kinds) {
    OwnedList in;
    in.add(LIBPLIX_PARAM_FN_DATA_TYPE, static_cast<uint32_t>(value))
        .add(LIBPLIX_PARAM_DOCUMENT_NUMBER, number)
        .add(LIBPLIX_PARAM_REGISTRATION_NUMBER, 1)
        .add(LIBPLIX_PARAM_TAG_NUMBER, 1018)
        .add(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL)
        .add(LIBPLIX_PARAM_FN_COUNTERS_TYPE, LIBPLIX_FNCT_SHIFT)
        .addTime(LIBPLIX_PARAM_DATE_TIME, 1768473000);
    // Firmware that counts the shift's documents answers four counters.
    const bool counters = value == LIBPLIX_FNDT_DOCUMENTS_COUNT_IN_SHIFT;
    if (counters) layer.answer(kFiscal, "11", {bytes("7"), bytes("4"), bytes("3"), bytes("9")});
    const int error = record(kind, true, in, observed);
    if (counters) layer.clear(kFiscal, "11");
    if (error == 0) {
      succeeded.insert(kind);
    } else {
      ADD_FAILURE() << kind << " failed with " << error;
    }
  }
  // A storage without the extended document command answers the plain
  // form, which carries the ticket flag instead.
  restart();
  const uint32_t plain = store(receipt);
  storage([](P5Sim::FiscalStorage& s) { s.errors[0x50] = P5Sim::ResultCode::kFnInvalidCommand; });
  OwnedList in;
  in.add(LIBPLIX_PARAM_FN_DATA_TYPE, LIBPLIX_FNDT_DOCUMENT_BY_NUMBER).add(LIBPLIX_PARAM_DOCUMENT_NUMBER, plain);
  EXPECT_EQ(record("LIBPLIX_FNDT_DOCUMENT_BY_NUMBER", true, in, observed), 0);
  expectHeaderAgrees("libplix_fn_query_data", observed, succeeded);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
