// The readers of the printer, the counters and the shift counters, the
// status block, the model flags and the receipt-size mark.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/params/json_cache.h"
#include "driver/protocol5/queries/output_test_support.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

class StatusBlockTest : public Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    start();
    layer.clearCommands();
  }
  std::pair<std::vector<std::string>, int> status() {
    Utils::Properties out;
    const int error = errorOf([&] { device->doGetStatus(out); });
    auto lines = describe(out);
    out.reset();
    return {lines, error};
  }
  std::vector<int> ids(const std::vector<std::string>& lines) {
    std::vector<int> found;
    for (const std::string& line : lines) found.push_back(std::stoi(line));
    return found;
  }
};

TEST_F(StatusBlockTest, PrinterStatusTakesTheHighHalfOnlyWhenSent) {
  model.with([](P5Sim::RegisterState& s) {
    s.info.printerStatus = 0x16;
    s.info.printerStatusHigh = 1;
  });
  EXPECT_EQ(device->doGetPrinterStatus(), 0x100000016ull);
  model.with([](P5Sim::RegisterState& s) { s.info.printerStatusHigh.reset(); });
  EXPECT_EQ(device->doGetPrinterStatus(), 0x16ull);
  layer.answer(kFiscal, "02", {});
  EXPECT_EQ(errorOf([&] { device->doGetPrinterStatus(); }), 5);
}

TEST_F(StatusBlockTest, CountersAreWrittenOnlyWhereAskedAndAShortAnswerIsRefused) {
  model.with([](P5Sim::RegisterState& s) {
    s.fiscalStorage.shift.number = 4;
    P5Sim::FnDocument receipt;
    receipt.type = 3;
    receipt.shiftNumber = 4;
    s.fiscalStorage.storeDocument(receipt);
    s.fiscalStorage.storeDocument(receipt);
  });
  uint32_t shift = 0, document = 0, receipt = 0;
  device->doGetCounters(&shift, nullptr, &receipt);
  EXPECT_EQ(shift, 4u);
  EXPECT_EQ(document, 0u);
  EXPECT_EQ(receipt, 2u);
  device->doGetCounters(nullptr, &document, nullptr);
  EXPECT_EQ(document, 3u);
  layer.answer(kFiscal, "11", {bytes("1"), bytes("2")});
  EXPECT_EQ(errorOf([&] { device->doGetCounters(&shift, nullptr, nullptr); }), 5);
}

TEST_F(StatusBlockTest, ShiftCountersAskTheGroupOfTheReceiptType) {
  const std::pair<int, const char*> groups[] = {{0, "8"}, {1, "1"},  {2, "2"},  {4, "3"},  {5, "4"},
                                                {7, "9"}, {8, "10"}, {9, "11"}, {10, "12"}};
  for (const auto& [type, group] : groups) {
    layer.clearCommands();
    device->getShiftCounters(type);
    ASSERT_EQ(layer.commands(kFiscal).size(), 1u) << type;
    EXPECT_EQ(layer.commands(kFiscal)[0].text(0), group) << type;
  }
  layer.clearCommands();
  for (int type : {3, 6, 11, -1}) EXPECT_EQ(errorOf([&] { device->getShiftCounters(type); }), 48) << type;
  EXPECT_TRUE(layer.codes(kFiscal).empty());
}

TEST_F(StatusBlockTest, FirmwareVersionsAreTheTextsOf22AskedAfreshEachTime) {
  EXPECT_EQ(device->doGetFirmwareVersions(),
            (std::vector<std::wstring>{L"69", L"1300", L"5.8.100", L"5.8.1", L"5.8.2", L"5.8.0"}));
  EXPECT_EQ(device->doGetFirmwareVersion(5), L"5.8.0");
  EXPECT_EQ(device->doGetFirmwareVersion(2), L"5.8.100");
  EXPECT_EQ(sent("22"), 3u);
  EXPECT_EQ(errorOf([&] { device->doGetFirmwareVersion(6); }), 5);
}

TEST_F(StatusBlockTest, ModelFlagsAreConstantAndSendNothing) {
  Utils::Properties in, out, user;
  device->readModelFlags(in, out, user);
  EXPECT_EQ(describe(out), (std::vector<std::string>{"65715 bool 1", "65716 bool 1", "65717 int 10", "65736 bool 1",
                                                     "65755 bool 1", "65915 int 50"}));
  out.reset();
  EXPECT_TRUE(layer.codes(kFiscal).empty());
  EXPECT_EQ(device->getDevicePlatform(), FiscalPrinter::Platform50);
}

TEST_F(StatusBlockTest, ReadingAReceiptSizeMarksTheCacheFile) {
  platform.fake->folders[Utils::HostFolder::Cache] = (home / "cache").string();
  device->doGetSerial();
  const std::wstring file = L"00106100000123.json";
  device->readOutputPropertyEvent(LIBPLIX_PARAM_SERIAL_NUMBER);
  EXPECT_TRUE(Utils::getCacheField(file, "receiptSizeIsUsed").isNull());
  for (int id : {LIBPLIX_PARAM_RECEIPT_SIZE, LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE}) {
    Utils::setCacheField(file, "receiptSizeIsUsed", Json::Value(false));
    device->readOutputPropertyEvent(id);
    EXPECT_EQ(Utils::getCacheField(file, "receiptSizeIsUsed"), Json::Value(true)) << id;
  }
  EXPECT_TRUE(layer.codes(kFiscal).size() <= 1u);
}

// The drawer state and the paper information come from the printing
// services.
TEST_F(StatusBlockTest, TheWholeBlockInOrder) {
  model.with([](P5Sim::RegisterState& s) {
    s.status.shiftOpen = true;
    s.status.shiftExpired = true;
    s.status.availableOperations = 0x04;
    s.status.documentType = 1;
    s.info.receiptSums = {"10", "7.5", "0"};
    s.info.printerStatus = 0x1A;  // cover, overheat, cutter
    s.info.printerStatusHigh = 1;
    s.fiscalStorage.shift.number = 3;
  });
  const auto [lines, error] = status();
  ASSERT_EQ(error, 0);
  ASSERT_EQ(ids(lines), (std::vector<int>{65588, 65589, 65590, 65591, 65914, 65662, 65707, 65679, 65592, 65593, 65594,
                                          65595, 65748, 65544, 65547, 65596, 65545, 65872, 65597, 65598, 65599, 65600,
                                          65601, 65602, 65603, 65559, 65604, 65605, 65606, 65607, 65608, 65708}));
  EXPECT_EQ(lines[2], "65590 datetime 2026.01.15 10:30:00");
  EXPECT_EQ(lines[8], "65592 int 2");
  EXPECT_EQ(lines[10], "65594 bool 1");
  EXPECT_EQ(lines[11], "65595 bool 1");
  EXPECT_EQ(lines[12], "65748 bool 1");
  EXPECT_EQ(lines[13], "65544 int 69");
  EXPECT_EQ(lines[16], "65545 int 1");
  EXPECT_EQ(lines[17], "65872 int 1");
  EXPECT_EQ(lines[20], "65599 int 3");
  EXPECT_EQ(lines[21], "65600 double 7.5");
  EXPECT_EQ(lines[24], "65603 string QUEN-50F");
  EXPECT_EQ(lines[25], "65559 string 00106100000123");
  EXPECT_EQ(lines[26], "65604 string 5.8.100");
  EXPECT_EQ(lines[29], "65607 bool 1");
  EXPECT_EQ(lines[30], "65608 bool 1");
  EXPECT_EQ(lines[31], "65708 bool 0");
  const std::vector<std::string> codes = layer.codes(kFiscal);
  const std::vector<std::string> inOrder{"A1", "01", "02", "22", "11", "13", "21"};
  size_t next = 0;
  for (const std::string& code : codes) {
    if (next < inOrder.size() && code == inOrder[next]) ++next;
  }
  EXPECT_EQ(next, inOrder.size());
  const AssistantCacheData cached = device->assistantCache().data();
  EXPECT_TRUE(cached.fiscal);
  EXPECT_TRUE(cached.fnFiscal);
  EXPECT_EQ(cached.serialNumber, L"00106100000123");
  EXPECT_EQ(cached.realModel, 69);
  EXPECT_EQ(cached.firmware, L"5.8.100");
}

TEST_F(StatusBlockTest, WithoutAUsableStorageTheCountersAreZeroAndNotAsked) {
  struct Case {
    const char* name;
    bool noStorage;
    uint32_t fatal;
    const char* invalidFn;
    const char* blocked;
  };
  const Case cases[] = {{"no storage", true, 0x100, "65679 bool 0", "65708 bool 1"},
                        {"invalid storage", false, 0x100, "65679 bool 1", "65708 bool 1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.with([&](P5Sim::RegisterState& s) {
      s.status.noFiscalStorage = c.noStorage;
      s.status.fatal = c.fatal;
    });
    layer.clearCommands();
    const auto [lines, error] = status();
    ASSERT_EQ(error, 0);
    EXPECT_EQ(lines[7], c.invalidFn);
    EXPECT_EQ(lines[18], "65597 int 0");
    EXPECT_EQ(lines[19], "65598 int 0");
    EXPECT_EQ(lines[20], "65599 int 0");
    EXPECT_EQ(lines[21], "65600 double 0");
    EXPECT_EQ(lines.back(), c.blocked);
    EXPECT_EQ(sent("11"), 0u);
    EXPECT_EQ(sent("13"), 0u);
    if (c.noStorage) {
      EXPECT_EQ(lines[5], "65662 bool 0");
      EXPECT_EQ(lines[6], "65707 bool 0");
      EXPECT_FALSE(device->assistantCache().data().fnFiscal);
    }
  }
}

TEST_F(StatusBlockTest, AOneFieldPrinterAnswerIsNotNearTheEnd) {
  model.with([](P5Sim::RegisterState& s) {
    s.info.printerStatusHigh.reset();
    s.clock.faulty = true;
  });
  const auto [lines, error] = status();
  ASSERT_EQ(error, 0);
  EXPECT_EQ(lines[2], "65590 datetime 1970.01.01 00:00:00");
  EXPECT_EQ(lines[12], "65748 bool 0");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
