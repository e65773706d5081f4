#include <gtest/gtest.h>

#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/protocol5/queries/receipt_type.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using StatusWordTest = Rig;

TEST(ReceiptTypeFromDocumentType, OnlyReceiptDocumentsAreReceiptsAndOnlyTheLowByteCounts) {
  struct Case {
    uint32_t documentType;
    int want;
  };
  const Case kCases[] = {{0, 0},  {1, 1},  {2, 2},   {3, 4},  {4, 5},  {5, 0},     {6, 0},     {11, 0},    {12, 7},
                         {13, 8}, {14, 9}, {15, 10}, {16, 0}, {20, 0}, {0x10C, 7}, {0x105, 0}, {0xFF01, 1}};
  for (const auto& c : kCases) EXPECT_EQ(receiptTypeFromDocumentType(c.documentType), c.want) << c.documentType;
}

TEST_F(StatusWordTest, FieldsAreReadByPositionAndTheFifthOnlyWhenPresent) {
  start();
  struct Case {
    std::vector<P5Sim::Bytes> answer;
    bool hasExtra;
    uint32_t extra;
  };
  const Case kCases[] = {
      {{bytes("256"), bytes("6"), bytes("268"), bytes("63")}, false, 0},
      {{bytes("256"), bytes("6"), bytes("268"), bytes("63"), bytes("17")}, true, 17},
      {{bytes("256"), bytes("6"), bytes("268"), bytes("63"), bytes("17"), bytes("99")}, true, 17},
  };
  for (const auto& c : kCases) {
    layer.answer(kFiscal, "01", c.answer);
    const auto status = device->doGetStatusBytes();
    EXPECT_EQ(status.fatalStatus, 256u);
    EXPECT_EQ(status.flags, 6u);
    EXPECT_EQ(status.documentType, 268u);
    EXPECT_EQ(status.availableOperations, 63u);
    EXPECT_EQ(status.hasExtra, c.hasExtra) << c.answer.size();
    EXPECT_EQ(status.extra, c.extra) << c.answer.size();
  }
  EXPECT_TRUE(layer.commands(kFiscal).back().fields.empty());
}

TEST_F(StatusWordTest, ShortAnswerEndsWithADriverErrorAndLeavesTheAssistantCacheAlone) {
  start();
  layer.answer(kFiscal, "01", {bytes("0"), bytes("4"), bytes("1")});
  EXPECT_EQ(errorOf([&] { device->doGetStatusBytes(); }), 5);
  EXPECT_FALSE(device->assistantCache().data().sessionOpened);
}

TEST_F(StatusWordTest, AssistantCacheTakesTheFiveValues) {
  start();
  struct Case {
    uint32_t fatal;
    uint32_t flags;
    uint32_t documentType;
    bool receiptOpened, sessionOpened, fiscal, fnFiscal;
  };
  const Case kCases[] = {
      {0x100, 0x06, 0x10C, true, true, true, true},       // sell correction open in an open shift
      {0, 0x04, 5, false, true, false, true},             // the open-shift document is no receipt
      {0x80, 0x02 | 0x20, 0, false, false, true, false},  // storage not in fiscal mode
      {0, 0x02 | 0x40, 0, false, false, true, false},     // no storage at all
  };
  for (const auto& c : kCases) {
    layer.answer(kFiscal, "01",
                 {bytes(std::to_string(c.fatal)), bytes(std::to_string(c.flags)), bytes(std::to_string(c.documentType)),
                  bytes("0")});
    device->doGetStatusBytes();
    const AssistantCacheData data = device->assistantCache().data();
    EXPECT_EQ(data.receiptOpened, c.receiptOpened) << c.documentType;
    EXPECT_EQ(data.sessionOpened, c.sessionOpened) << c.flags;
    EXPECT_EQ(data.fatalFlags, c.fatal);
    EXPECT_EQ(data.fiscal, c.fiscal) << c.flags;
    EXPECT_EQ(data.fnFiscal, c.fnFiscal) << c.flags;
  }
}

TEST_F(StatusWordTest, StateForAssistantIsReadFreshEachTime) {
  start();
  bool shift = true;
  bool receipt = true;
  device->getStateForAssistant(shift, receipt);
  EXPECT_FALSE(shift);
  EXPECT_FALSE(receipt);

  model.with([](P5Sim::RegisterState& state) {
    state.status.shiftOpen = true;
    state.status.documentType = 2;
  });
  device->getStateForAssistant(shift, receipt);
  EXPECT_TRUE(shift);
  EXPECT_TRUE(receipt);
  EXPECT_EQ(sent("01"), 2u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
