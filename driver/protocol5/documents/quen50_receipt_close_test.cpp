// A receipt whose closing answer never comes back: the register may have
// stored it or dropped it, and only the register can say which. Sending
// "b2" again would be a second receipt, so the driver asks instead.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/documents/owned_values_test_util.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using QueryTest::errorOf;
using Testing::OwnedValues;

class LostClosingAnswerTest : public QueryTest::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    start(QueryTest::kSomeRealModel);
    // The closing's own 45 s shrink with the link's waits.
    Quen50Timings timings = Quen50Timings::scaled(50);
    timings.commandTimeoutDivisor = 50;
    device->transport()->setTimings(timings);
    model.with([](P5Sim::RegisterState& state) {
      state.status.shiftOpen = true;
      state.fiscalStorage.shift = {true, 3, 0};
    });
  }
  void openReceiptWithAnItem() {
    OwnedValues receipt;
    receipt.integer(LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL).integer(1055, LIBPLIX_TT_OSN);
    OwnedValues out;
    device->openReceipt(receipt.list, out.list, OwnedValues().list);
    OwnedValues item;
    item.text(LIBPLIX_PARAM_COMMODITY_NAME, L"a").number(LIBPLIX_PARAM_PRICE, 10).number(LIBPLIX_PARAM_QUANTITY, 1);
    OwnedValues itemOut;
    device->registration(item.list, itemOut.list, OwnedValues().list);
    layer.clearCommands();
  }
  int close() {
    return errorOf([&] {
      OwnedValues out;
      device->closeReceipt(OwnedValues().list, out.list, OwnedValues().list);
    });
  }
  uint32_t lastDocument() { return model.state().fiscalStorage.status.lastDocumentNumber; }
};

TEST_F(LostClosingAnswerTest, StoredReceiptCountsAsClosedWithoutASecondClosing) {
  openReceiptWithAnItem();
  const uint32_t before = lastDocument();
  model.with([](P5Sim::RegisterState& state) { state.documents.silentOnClose = true; });
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(sent("b2"), 1u);
  EXPECT_EQ(lastDocument(), before + 1);
  EXPECT_EQ(model.state().status.documentType, 0u);
  EXPECT_EQ(sent("a1"), 0u);
  // After the silence the driver asked the register's status and its
  // storage's document count.
  const auto codes = layer.codes(QueryTest::kFiscal);
  const auto closing = std::find(codes.begin(), codes.end(), "b2");
  EXPECT_NE(std::find(closing, codes.end(), "01"), codes.end());
  EXPECT_NE(std::find(closing, codes.end(), P5Sim::fnCode(0x30)), codes.end());

  OwnedValues out;
  device->checkDocumentClosed(OwnedValues().list, out.list, OwnedValues().list);
  EXPECT_TRUE(out.list.get(LIBPLIX_PARAM_DOCUMENT_CLOSED)->asBool());
  EXPECT_TRUE(out.list.get(LIBPLIX_PARAM_DOCUMENT_PRINTED)->asBool());
}

TEST_F(LostClosingAnswerTest, DroppedReceiptIsReportedCancelledWithoutASecondClosing) {
  openReceiptWithAnItem();
  const uint32_t before = lastDocument();
  model.with([](P5Sim::RegisterState& state) {
    state.documents.silentOnClose = true;
    state.documents.closeLosesDocument = true;
  });
  EXPECT_EQ(close(), LIBPLIX_ERROR_DOCUMENT_CANCELED);
  EXPECT_EQ(sent("b2"), 1u);
  EXPECT_EQ(lastDocument(), before);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
