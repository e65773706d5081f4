// The flush of merged marked items against the simulated register: a
// merged item sends "bQ" without its code, an item that merged nothing
// sends its code again, and merged items whose check results print
// differently go to paper as a plain item.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/documents/owned_values_test_util.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using QueryTest::errorOf;
using QueryTest::kFiscal;
using Testing::OwnedValues;

class MergeFlushTest : public QueryTest::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    start(QueryTest::kSomeRealModel);
    model.with([](P5Sim::RegisterState& state) {
      state.status.shiftOpen = true;
      state.fiscalStorage.shift = {true, 3, 0};
    });
    MarkingTable table;
    for (const auto& [code, result] : std::vector<std::pair<std::string, int>>{{"A", 15}, {"B", 15}, {"C", 1}}) {
      MarkingCode record;
      record.code = Utils::CmdBuf::fromString(code);
      table.append(record);
      table.accept(result);
    }
    device->setMarkingTable(table);
    OwnedValues receipt;
    receipt.integer(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL).integer(1055, LIBPLIX_TT_OSN);
    receipt.integer(LIBPLIX_PARAM_MERGE_POSITIONS, 1);
    OwnedValues out;
    device->openReceipt(receipt.list, out.list, OwnedValues().list);
  }
  void sell(const std::string& code, double price) {
    OwnedValues item;
    item.text(LIBPLIX_PARAM_COMMODITY_NAME, L"Обувь").number(LIBPLIX_PARAM_PRICE, price);
    item.number(LIBPLIX_PARAM_QUANTITY, 1).bytes(LIBPLIX_PARAM_MARKING_CODE, code);
    item.integer(LIBPLIX_PARAM_MARKING_PROCESSING_MODE, 0).integer(LIBPLIX_PARAM_MARKING_CODE_STATUS, 1);
    OwnedValues out;
    device->registration(item.list, out.list, OwnedValues().list);
  }
  int pay(double sum) {
    return errorOf([&] {
      OwnedValues in;
      in.integer(LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH).number(LIBPLIX_PARAM_PAYMENT_SUM, sum);
      OwnedValues out;
      device->payment(in.list, out.list, OwnedValues().list);
    });
  }
  // The item-beginning commands: "bQ 8 A" (form flags and code) or "bA 8".
  std::vector<std::string> beginnings() {
    std::vector<std::string> out;
    for (const auto& command : layer.commands(kFiscal)) {
      if (command.code == "bQ") out.push_back("bQ " + command.text(0) + " " + command.text(4));
      if (command.code == "bA") out.push_back("bA " + command.text(0));
    }
    return out;
  }
};

TEST_F(MergeFlushTest, MergedCodesTravelWithoutTheirCodeAndLoneOnesWithIt) {
  sell("A", 100);
  sell("B", 100);
  sell("C", 200);
  EXPECT_EQ(beginnings(), (std::vector<std::string>{"bQ 4 A", "bQ 4 B", "bQ 4 C"}));
  layer.clearCommands();
  ASSERT_EQ(pay(400), 0);
  EXPECT_EQ(beginnings(), (std::vector<std::string>{"bQ 8 ", "bQ 8 C"}));
  EXPECT_EQ(sent("bR"), 2u);
}

TEST_F(MergeFlushTest, MergedCodesPrintedDifferentlyGoToPaperAsAPlainItem) {
  sell("A", 100);
  sell("C", 100);  // result 1 prints in another form than 15
  layer.clearCommands();
  ASSERT_EQ(pay(200), 0);
  EXPECT_EQ(beginnings(), (std::vector<std::string>{"bA 8"}));
  EXPECT_EQ(sent("bB"), 1u);
}

TEST_F(MergeFlushTest, RegisterThatCannotTakeAMergedCodeSaysWhyAndKeepsTheItems) {
  sell("A", 100);
  sell("B", 100);
  layer.clearCommands();
  layer.refuse(kFiscal, "bQ", P5Sim::WireCode::of(0x4231), P5Sim::Times::once());
  const int error = pay(200);
  EXPECT_EQ(error, LIBPLIX_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(device->receiptItems().count(), 1);
  EXPECT_EQ(sent("bD"), 0u);
  // The next payment tries the flush again.
  ASSERT_EQ(pay(200), 0);
  EXPECT_EQ(device->receiptItems().count(), 0);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
