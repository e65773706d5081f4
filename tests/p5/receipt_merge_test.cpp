// Merging equal receipt items on paper, through the C interface against the
// simulated register: every item reaches the storage at once without being
// printed, and the first payment, total or close prints the copies, equal
// ones as one position, then the texts that waited for them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"
#include "tools/p5sim/receipt_printout.h"

namespace {

constexpr int kDeferAfterPositions = 10;

class ReceiptMergeThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  // A register whose firmware can merge, opened with the setting given.
  void openWithMerging(int mergeSetting) {
    model.with([](P5Sim::RegisterState& s) {
      s.info.versions[4] = "5.12.0";
      s.status.shiftOpen = true;
      s.fiscalStorage.shift.open = true;
    });
    const std::wstring settings = L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                  std::to_wstring(port) + L",\"MergeReceiptItems\":" + std::to_wstring(mergeSetting) +
                                  L"}";
    ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
    ASSERT_EQ(libplix_open(handle), 0);
    layer.clearCommands();
  }
  int run(int result) { return result < 0 ? libplix_error_code(handle) : result; }
  int openSale(bool mergeFlag = false) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
    libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
    if (mergeFlag) libplix_set_param_bool(handle, LIBPLIX_PARAM_MERGE_POSITIONS, 1);
    return run(libplix_open_receipt(handle));
  }
  int item(const wchar_t* name, double price, double quantity) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, name);
    libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, price);
    libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, quantity);
    return run(libplix_registration(handle));
  }
  int pay(double sum) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH);
    libplix_set_param_double(handle, LIBPLIX_PARAM_PAYMENT_SUM, sum);
    return run(libplix_payment(handle));
  }
  // The item commands and the payment, total, close and text commands in
  // order: "bA 4", "bB Молоко 1 10", "bD", "PA".
  std::vector<std::string> itemTrail() {
    std::vector<std::string> trail;
    for (const auto& command : layer.commands(P5Sim::kFiscalChannel)) {
      const std::string& code = command.code;
      if (code == "bA") trail.push_back("bA " + command.text(0));
      if (code == "bB") {
        trail.push_back("bB " + P5Sim::cp866ToUtf8(command.fields[0]) + " " + command.text(2) + " " + command.text(3));
      }
      if (code == "bC" || code == "bD" || code == "b2" || code == "PA") trail.push_back(code);
    }
    return trail;
  }
  // Whether an item command reached the register since the record was
  // cleared.
  bool anyItemSent() {
    for (const std::string& step : itemTrail()) {
      if (step.rfind("bA", 0) == 0 || step.rfind("bB", 0) == 0) return true;
    }
    return false;
  }
  // The items the register printed on the last receipt.
  std::vector<std::string> printedItems() {
    std::vector<std::string> out;
    const P5Sim::RegisterState state = model.state();
    for (const auto& item : state.documents.printed.back().items) {
      if (item.printed()) out.push_back(P5Sim::cp866ToUtf8(item.name) + " " + item.quantity);
    }
    return out;
  }
};

TEST_F(ReceiptMergeThroughCInterface, EqualItemsReachTheStorageOneByOneAndPrintAsOne) {
  openWithMerging(LIBPLIX_MERGE_RECEIPT_ALL);
  ASSERT_EQ(openSale(), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(item(L"Молоко", 10, 1), 0);
  ASSERT_EQ(pay(30), 0);
  ASSERT_EQ(run(libplix_close_receipt(handle)), 0);
  const std::vector<std::string> expected{
      "bA 4", "bB Молоко 1 10", "bA 4", "bB Молоко 1 10", "bA 4", "bB Молоко 1 10", "bA 8", "bB Молоко 3 30", "bD",
      "b2"};
  EXPECT_EQ(itemTrail(), expected);
  const P5Sim::RegisterState state = model.state();
  EXPECT_EQ(state.fiscalStorage.documents.back().sum, 3000u);  // the printed copy adds nothing to the receipt
  EXPECT_EQ(printedItems(), (std::vector<std::string>{"Молоко 3"}));
}

TEST_F(ReceiptMergeThroughCInterface, DifferentItemsStayApartAndKeepTheirOrderAtTheClose) {
  openWithMerging(LIBPLIX_MERGE_RECEIPT_ALL);
  ASSERT_EQ(openSale(), 0);
  ASSERT_EQ(item(L"A", 10, 1), 0);
  ASSERT_EQ(item(L"B", 10, 1), 0);
  ASSERT_EQ(item(L"A", 10, 2), 0);
  ASSERT_EQ(item(L"A", 10, 1.5), 0);  // a fractional quantity is never merged
  layer.clearCommands();
  ASSERT_EQ(run(libplix_close_receipt(handle)), 0);
  const std::vector<std::string> expected{"bA 8", "bB A 3 30", "bA 8", "bB B 1 10", "bA 8", "bB A 1.5 15", "bD", "b2"};
  EXPECT_EQ(itemTrail(), expected);
  EXPECT_EQ(model.state().fiscalStorage.documents.back().sum, 5500u);
}

TEST_F(ReceiptMergeThroughCInterface, ReceiptFlagMergesForOneReceiptWithoutTheSetting) {
  openWithMerging(LIBPLIX_MERGE_RECEIPT_NO);
  ASSERT_EQ(openSale(true), 0);
  ASSERT_EQ(item(L"A", 10, 1), 0);
  ASSERT_EQ(item(L"A", 10, 1), 0);
  libplix_set_param_double(handle, LIBPLIX_PARAM_SUM, 20);
  ASSERT_EQ(run(libplix_receipt_total(handle)), 0);
  EXPECT_EQ(itemTrail(),
            (std::vector<std::string>{"bA 4", "bB A 1 10", "bA 4", "bB A 1 10", "bA 8", "bB A 2 20", "bC"}));
  ASSERT_EQ(run(libplix_close_receipt(handle)), 0);

  // The next receipt prints its items at once again.
  layer.clearCommands();
  ASSERT_EQ(openSale(), 0);
  ASSERT_EQ(item(L"A", 10, 1), 0);
  EXPECT_EQ(itemTrail(), (std::vector<std::string>{"bA 0", "bB A 1 10"}));
}

TEST_F(ReceiptMergeThroughCInterface, MarkedOnlySettingPrintsEqualPlainItemsApart) {
  openWithMerging(LIBPLIX_MERGE_RECEIPT_MARK_ONLY);
  ASSERT_EQ(openSale(), 0);
  ASSERT_EQ(item(L"A", 10, 1), 0);
  ASSERT_EQ(item(L"A", 10, 1), 0);
  layer.clearCommands();
  ASSERT_EQ(pay(20), 0);
  EXPECT_EQ(itemTrail(), (std::vector<std::string>{"bA 8", "bB A 1 10", "bA 8", "bB A 1 10", "bD"}));
}

TEST_F(ReceiptMergeThroughCInterface, HeldBackTextsPrintOnceAfterTheMergedItems) {
  openWithMerging(LIBPLIX_MERGE_RECEIPT_ALL);
  ASSERT_EQ(openSale(), 0);
  ASSERT_EQ(item(L"A", 10, 1), 0);
  libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"после позиций");
  libplix_set_param_int(handle, LIBPLIX_PARAM_DEFER, kDeferAfterPositions);
  ASSERT_EQ(run(libplix_print_text(handle)), 0);
  ASSERT_EQ(item(L"A", 10, 1), 0);
  ASSERT_EQ(pay(5), 0);
  // The buffer is empty now: the second payment prints nothing more.
  ASSERT_EQ(pay(15), 0);
  EXPECT_EQ(itemTrail(), (std::vector<std::string>{"bA 4", "bB A 1 10", "bA 4", "bB A 1 10", "bA 8", "bB A 2 20", "PA",
                                                   "bD", "bD"}));
}

TEST_F(ReceiptMergeThroughCInterface, EstimateOnlyItemsNeitherReachTheRegisterNorWait) {
  openWithMerging(LIBPLIX_MERGE_RECEIPT_ALL);
  ASSERT_EQ(openSale(), 0);
  libplix_set_param_int(handle, LIBPLIX_PARAM_MODE, 0);
  ASSERT_EQ(item(L"A", 10, 1), 0);
  EXPECT_GT(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPT_SIZE), 0u);
  // The flush finds nothing; the estimate-only payment sends nothing.
  libplix_set_param_int(handle, LIBPLIX_PARAM_MODE, 0);
  ASSERT_EQ(pay(10), 0);
  EXPECT_TRUE(itemTrail().empty());
}

// The copies held back for paper belong to their receipt: once it is
// cancelled, or the shift is opened anew, no later payment prints them into
// whatever comes next.
TEST_F(ReceiptMergeThroughCInterface, HeldBackItemsGoWithTheirReceipt) {
  struct Case {
    const char* name;
    bool reopenShift;
  };
  for (const Case& c : {Case{"cancelled", false}, Case{"shift opened anew", true}}) {
    SCOPED_TRACE(c.name);
    if (libplix_is_opened(handle)) libplix_close(handle);
    openWithMerging(LIBPLIX_MERGE_RECEIPT_ALL);
    ASSERT_EQ(openSale(), 0);
    ASSERT_EQ(item(L"A", 10, 1), 0);
    ASSERT_EQ(item(L"A", 10, 1), 0);
    if (c.reopenShift) {
      // The register dropped the receipt and the shift with it.
      model.with([](P5Sim::RegisterState& s) {
        s.status.documentType = 0;
        s.status.availableOperations = 0;
        s.receipts.reset();
        s.status.shiftOpen = false;
        s.fiscalStorage.shift.open = false;
      });
      ASSERT_EQ(run(libplix_open_shift(handle)), 0);
    } else {
      ASSERT_EQ(run(libplix_cancel_receipt(handle)), 0);
    }
    layer.clearCommands();
    // No receipt is open: the register refuses the payment itself.
    EXPECT_NE(pay(20), 0);
    EXPECT_FALSE(anyItemSent());
  }
}

}  // namespace
