// Shifts, cash and receipts through the C interface against the simulated
// register: the relative order of the key commands it received and its
// state afterwards (shift, stored documents, receipt sums, cash).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"

namespace {

using P5Sim::Bytes;
using P5Sim::bytesOf;

// Common ground for the receipt tests: each helper sets the parameters of one call, makes it and
// hands back a plain error code. The parameters do not outlive a call, even a refused one, so a
// helper sets all of its own again each time. The tests then compare the commands recorded on the
// fiscal channel and the state of the model.
class ReceiptThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  // A failed ASSERT in the base SetUp leaves only that function, so the check stops a
  // half-prepared fixture from going on to open the driver.
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    openAutomaticModel();
  }
  // A negative result is the mark of a failure and is traded for the handle's error code, so tests
  // can compare with 0 or a LIBPLIX_ERROR constant. It has to wrap the call directly: another call
  // in between could change the stored code.
  int run(int result) { return result < 0 ? libplix_error_code(handle) : result; }
  // Position of the first command with the code (and first field), or -1.
  int positionOf(const std::string& code, const std::string& firstField = "") {
    // An empty first field matches any. EXPECT_LT(positionOf(a), positionOf(b)) also demands that
    // b was sent, because a missing b gives -1 and nothing lies below that.
    const auto commands = layer.commands(P5Sim::kFiscalChannel);
    for (size_t i = 0; i < commands.size(); ++i) {
      if (commands[i].code == code && (firstField.empty() || commands[i].text(0) == firstField)) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  // Copies come back in sending order, and tests take one with at(), which throws when the command
  // was sent too few times instead of reading past the end.
  std::vector<P5Sim::Command> sent(const std::string& code) {
    std::vector<P5Sim::Command> out;
    for (const auto& command : layer.commands(P5Sim::kFiscalChannel)) {
      if (command.code == code) out.push_back(command);
    }
    return out;
  }
  // The state comes by value, a snapshot: one kept in a variable does not follow later commands,
  // so tests ask again after each step.
  P5Sim::RegisterState state() { return model.state(); }
  // Writes both shift flags straight into the model, the status and the storage having one each.
  // No command is recorded and no document is added to the storage, so tests that count documents
  // need not allow for a shift opening.
  void openShiftNow() {
    model.with([](P5Sim::RegisterState& s) {
      s.status.shiftOpen = true;
      s.fiscalStorage.shift.open = true;
    });
  }
  // The electronic flag is set only when asked for; otherwise the parameter is left out, so the
  // ordinary opening runs without it.
  int openSale(bool electronic = false) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
    libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
    if (electronic) libplix_set_param_bool(handle, LIBPLIX_PARAM_RECEIPT_ELECTRONICALLY, 1);
    return run(libplix_open_receipt(handle));
  }
  // A null name leaves the parameter unset, which is a different case from an empty name: the
  // first is reported as a missing parameter, the second as an invalid one.
  int item(const wchar_t* name, double price, double quantity) {
    if (name) libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, name);
    libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, price);
    libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, quantity);
    return run(libplix_registration(handle));
  }
  int pay(int type, double sum) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_PAYMENT_TYPE, static_cast<unsigned>(type));
    libplix_set_param_double(handle, LIBPLIX_PARAM_PAYMENT_SUM, sum);
    return run(libplix_payment(handle));
  }
  int cash(bool income, double sum, bool electronic = false) {
    libplix_set_param_double(handle, LIBPLIX_PARAM_SUM, sum);
    if (electronic) libplix_set_param_bool(handle, LIBPLIX_PARAM_DOCUMENT_ELECTRONICALLY, 1);
    return run(income ? libplix_cash_income(handle) : libplix_cash_outcome(handle));
  }
  // Returns closed first, printed second. The check inside is an EXPECT because an ASSERT can only
  // stand in a function that returns void.
  std::pair<bool, bool> documentClosed() {
    EXPECT_EQ(run(libplix_check_document_closed(handle)), 0);
    return {libplix_get_param_bool(handle, LIBPLIX_PARAM_DOCUMENT_CLOSED) != 0,
            libplix_get_param_bool(handle, LIBPLIX_PARAM_DOCUMENT_PRINTED) != 0};
  }
};

// The whole path with no shift open at the start. The items make 2 x 89.9 + 54.5 = 234.3, the
// caller pays 34.3 electronically, and the close pays the other 200 in cash before it closes the
// document.
TEST_F(ReceiptThroughCInterface, SaleOpensTheShiftOnTheWayAndPaysTheRemainderOnClose) {
  const uint32_t before = state().fiscalStorage.status.lastDocumentNumber;
  libplix_set_param_str(handle, 1021, L"Иванов");
  ASSERT_EQ(openSale(), 0);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_SHIFT_AUTO_OPENED), 1);
  ASSERT_EQ(item(L"Молоко", 89.9, 2), 0);
  ASSERT_EQ(item(L"Хлеб", 54.5, 1), 0);
  ASSERT_EQ(pay(LIBPLIX_PT_ELECTRONICALLY, 34.3), 0);
  ASSERT_EQ(run(libplix_close_receipt(handle)), 0);
  EXPECT_EQ(documentClosed(), std::make_pair(true, true));

  // Cashier, shift opening, receipt, items, payments, closing.
  EXPECT_LT(positionOf("c1"), positionOf("c2"));
  EXPECT_LT(positionOf("c2"), positionOf("b1"));
  EXPECT_LT(positionOf("b1"), positionOf("bA"));
  // The electronic payment has "1" in its first field and the cash remainder "0", so the field
  // tells the caller's payment from the one the close adds. Command 13 lies between them: it is
  // first sent during the close, once the caller's payment is in.
  EXPECT_LT(positionOf("bB"), positionOf("bD", "1"));
  EXPECT_LT(positionOf("bD", "1"), positionOf("13"));
  EXPECT_LT(positionOf("13"), positionOf("bD", "0"));
  EXPECT_LT(positionOf("bD", "0"), positionOf("b2"));
  const auto open = sent("b1").at(0);
  EXPECT_EQ(open.text(0), "1");
  EXPECT_EQ(open.text(1), "0");
  EXPECT_EQ(open.text(2), "1");
  const auto firstItem = sent("bB").at(0);
  EXPECT_EQ(firstItem.text(1), "89.9");
  EXPECT_EQ(firstItem.text(2), "2");
  EXPECT_EQ(firstItem.text(3), "179.8");
  EXPECT_EQ(firstItem.text(4), "6");
  EXPECT_EQ(firstItem.text(5), "179.8");   // no VAT: the tax sum is the sum
  EXPECT_EQ(firstItem.fields.size(), 7u);  // no payment object given
  // 234.3 less the 34.3 already paid.
  EXPECT_EQ(sent("bD").at(1).text(1), "200");

  const P5Sim::RegisterState after = state();
  EXPECT_TRUE(after.status.shiftOpen);
  EXPECT_EQ(after.status.documentType, 0u);
  EXPECT_EQ(after.cashier.logins, 1);
  // One document for the shift opened on the way and one for the receipt.
  EXPECT_EQ(after.fiscalStorage.status.lastDocumentNumber, before + 2);
  const P5Sim::FnDocument& receipt = after.fiscalStorage.documents.back();
  EXPECT_EQ(receipt.operation, 1);
  // The storage keeps sums in hundredths: 234.30 is 23430, split into 20000 of cash and 3430
  // electronic. Only the cash part reaches the drawer.
  EXPECT_EQ(receipt.sum, 23430u);
  EXPECT_EQ(receipt.payments.at(0), 20000u);
  EXPECT_EQ(receipt.payments.at(1), 3430u);
  EXPECT_EQ(after.receipts.cashInDrawer, 20000u);
  EXPECT_EQ(after.info.shiftCounters.at("1")[0], "1");
}

// Three kinds of refusal at the opening: a missing receipt type and an unsuitable taxation type
// are caught before any b1 goes out, while an unknown type is left for the register to refuse.
TEST_F(ReceiptThroughCInterface, OpeningRefusalsComeBeforeOrWithoutACancel) {
  openShiftNow();
  EXPECT_EQ(run(libplix_open_receipt(handle)), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
  libplix_set_param_int(handle, 1055, LIBPLIX_TT_ENVD);
  EXPECT_EQ(run(libplix_open_receipt(handle)), LIBPLIX_ERROR_INVALID_TAXATION_TYPE);
  EXPECT_EQ(positionOf("b1"), -1);
  // Type 3 has no document type of the register: it refuses "0".
  libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, 3);
  libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
  EXPECT_NE(run(libplix_open_receipt(handle)), 0);
  EXPECT_EQ(sent("b1").at(0).text(0), "0");
  // The refused b1 opened no document, so no cancel may follow it.
  EXPECT_EQ(positionOf("a1"), -1);
  // Calculation only: nothing reaches the register.
  layer.clearCommands();
  // The record was cleared first because it still held the refused b1, which would hide whether
  // the estimate sent one of its own.
  libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
  libplix_set_param_int(handle, LIBPLIX_PARAM_MODE, 0);
  EXPECT_EQ(run(libplix_open_receipt(handle)), 0);
  EXPECT_EQ(positionOf("b1"), -1);
}

// Tags are written after b1, so a refused one leaves an open document behind. The driver then
// cancels it with a1, unlike a refusal of b1 itself, and the caller learns the tag number from
// both the text and the parameter.
TEST_F(ReceiptThroughCInterface, RefusedOpeningTagNamesTheTagAndCancels) {
  openShiftNow();
  // The register takes the buyer's contact and refuses 1192 as too long.
  model.with([](P5Sim::RegisterState& s) { s.tags.refusedDocumentTags[1192] = 0x4453; });
  libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
  libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
  libplix_set_param_str(handle, 1008, L"a@b.c");
  libplix_set_param_str(handle, 1192, L"X");
  EXPECT_EQ(run(libplix_open_receipt(handle)), LIBPLIX_ERROR_FISCAL_PROPERTY_WRITE);
  EXPECT_EQ(errorText(), L"Ошибка программирования реквизита 1192 (Превышение длины реквизита)");
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_ERROR_TAG_NUMBER), 1192u);
  EXPECT_LT(positionOf("b1"), positionOf("a1"));
  // Both tags were tried, the accepted 1008 and the refused 1192, and nothing was sent again.
  EXPECT_EQ(sent("aA").size(), 2u);
  ASSERT_EQ(state().tags.document.size(), 1u);
  // 1008 is 0x03F0 and the low byte goes first, hence F0.
  EXPECT_EQ(state().tags.document[0].tlv.at(0), 0xF0);  // 1008 went in before the refusal
  EXPECT_EQ(state().status.documentType, 0u);

  // An item's tag refused the same way names the tag; the receipt stays.
  model.with([](P5Sim::RegisterState& s) { s.tags.refusedDocumentTags = {{1191, 0x4453}}; });
  // The assignment before this replaced the whole table, so 1192 is accepted again and only 1191
  // is refused.
  ASSERT_EQ(openSale(), 0);
  libplix_set_param_str(handle, 1191, L"X");
  EXPECT_EQ(item(L"a", 1, 1), LIBPLIX_ERROR_FISCAL_PROPERTY_WRITE);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_ERROR_TAG_NUMBER), 1191u);
  // A failed item is no reason to drop the receipt: the items before it stay valid and the caller
  // may go on or cancel.
  EXPECT_NE(state().status.documentType, 0u);
}

// Follows the estimate through opening, item and payment by exact differences, so a change in what
// is counted for a step shows up in that step. With MODE set to 0 the estimate grows while nothing
// is sent.
TEST_F(ReceiptThroughCInterface, SizeEstimateComesWithEveryReceiptStep) {
  openShiftNow();
  const auto size = [&] { return libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPT_SIZE); };
  const auto percent = [&] { return libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE); };
  ASSERT_EQ(openSale(), 0);
  const unsigned opened = size();
  EXPECT_GT(opened, 100u);
  EXPECT_EQ(percent(), 1u);
  // Name 6+4, price and sum 2+4 each, the no-VAT record 7, and 10 and 17.
  ASSERT_EQ(item(L"Молоко", 89.9, 1), 0);
  // 56 bytes in all. The sum of 89.90 is 8990 in hundredths, which fits two bytes, and each record
  // adds four bytes of header to its value.
  EXPECT_EQ(size(), opened + 10 + 12 + 7 + 27);
  const unsigned withItem = size();
  libplix_set_param_int(handle, LIBPLIX_PARAM_MODE, 0);
  ASSERT_EQ(item(L"Молоко", 89.9, 1), 0);  // estimated only: same tax record
  // 49 bytes, the 56 of the first item less the 7 of the no-VAT record, which the receipt holds
  // once however many items share it.
  EXPECT_EQ(size(), withItem + 10 + 12 + 27);
  EXPECT_EQ(sent("bB").size(), 1u);
  libplix_set_param_int(handle, LIBPLIX_PARAM_MODE, 0);
  libplix_set_param_str(handle, LIBPLIX_PARAM_ELECTRONICALLY_ID, L"77");
  ASSERT_EQ(pay(LIBPLIX_PT_ADD_INFO, 1), 0);
  // 49 is the item estimated above. The remaining 24 are the electronic payment details: two
  // nested headers of 4, two one-byte values of 5 with their headers, and the two characters of
  // the identifier with theirs, 6. The same 24 bytes appear in the test of tag 1234.
  EXPECT_EQ(size(), withItem + 49 + 4 + 4 + 5 + 5 + 6);
  // A new receipt estimated only starts again from its fixed part.
  ASSERT_EQ(run(libplix_cancel_receipt(handle)), 0);
  libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
  libplix_set_param_int(handle, LIBPLIX_PARAM_MODE, 0);
  ASSERT_EQ(run(libplix_open_receipt(handle)), 0);
  // Equal to the first opening, so neither the items nor the payment details of the cancelled
  // receipt are carried over.
  EXPECT_EQ(size(), opened);
}

// Every bad item must fail in the driver with its own error while the receipt stays usable, so all
// rows run within one receipt and a good item ends the test.
TEST_F(ReceiptThroughCInterface, ItemChecksRefuseBeforeTheRegisterIsAsked) {
  openShiftNow();
  ASSERT_EQ(openSale(), 0);
  struct Case {
    const wchar_t* name;
    double price;
    double quantity;
    int taxType;  // -1: none
    int error;
  };
  // The order of the checks decides the error. Price 1 with quantity -1 makes a sum of -1 and
  // fails as a sum; price 0 with the same quantity makes no negative sum, so the quantity is what
  // gets reported. The largest quantity is 99999999, one below the refused row.
  const Case cases[] = {
      {L"a", -0.01, 1, -1, LIBPLIX_ERROR_INVALID_SUM},
      {L"a", 1, -1, -1, LIBPLIX_ERROR_INVALID_SUM},  // the sum is checked first
      {L"a", 0, -1, -1, LIBPLIX_ERROR_INVALID_QUANTITY},
      {L"a", 1, 100000000, -1, LIBPLIX_ERROR_INVALID_QUANTITY},
      {L"a", 1, 1, LIBPLIX_TAX_INVALID, LIBPLIX_ERROR_INVALID_TAX_TYPE},
      {nullptr, 1, 1, -1, LIBPLIX_ERROR_NO_REQUIRED_PARAM},
      {L"", 1, 1, -1, LIBPLIX_ERROR_INVALID_PARAM},
  };
  for (const Case& c : cases) {
    // Set for one row alone: the parameter is gone after the call, so the rows after it run
    // without a tax type.
    if (c.taxType >= 0) libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, static_cast<unsigned>(c.taxType));
    EXPECT_EQ(item(c.name, c.price, c.quantity), c.error) << c.price << " " << c.quantity;
  }
  // Nothing is set here. The parameters of the last row are gone although that call failed; had
  // its empty name stayed, the error would be about an invalid parameter.
  EXPECT_EQ(run(libplix_registration(handle)), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  // Not even bA, which goes out before the item itself, was sent for the refused rows.
  EXPECT_EQ(positionOf("bA"), -1);
  // The limits themselves pass.
  EXPECT_EQ(item(L"a", 0, 99999999), 0);
}

// The payment object is the eighth field of bB. The first item goes out without it, is refused and
// is sent again with "1"; the second has it from the start. That makes three commands for two
// registered items.
TEST_F(ReceiptThroughCInterface, ItemWithoutPaymentObjectIsResentOnceWithIt) {
  openShiftNow();
  ASSERT_EQ(openSale(), 0);
  model.with([](P5Sim::RegisterState& s) { s.receipts.refuseWithoutPaymentObjectOnce = true; });
  ASSERT_EQ(item(L"a", 10, 1), 0);
  ASSERT_EQ(item(L"b", 10, 1), 0);
  const auto items = sent("bB");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].fields.size(), 7u);
  EXPECT_EQ(items[1].text(7), "1");
  EXPECT_EQ(items[2].text(7), "1");  // the register wants it from now on
  EXPECT_EQ(state().receipts.items.size(), 2u);
}

TEST_F(ReceiptThroughCInterface, ClosingRefusalsAndCancel) {
  const uint32_t before = state().fiscalStorage.status.lastDocumentNumber;
  // With no receipt open both calls are refused, and this is tried before the shift is opened.
  EXPECT_EQ(run(libplix_close_receipt(handle)), LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT);
  EXPECT_EQ(run(libplix_cancel_receipt(handle)), LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT);
  openShiftNow();
  ASSERT_EQ(openSale(), 0);
  ASSERT_EQ(item(L"a", 10, 1), 0);
  layer.clearCommands();
  libplix_set_param_int(handle, LIBPLIX_PARAM_PAYMENT_TYPE, 10);
  EXPECT_EQ(run(libplix_close_receipt(handle)), LIBPLIX_ERROR_INVALID_PAYMENT_TYPE);
  // The payment type is checked before the close sends command 13, so a wrong one leaves the
  // receipt open and it can still be cancelled below.
  EXPECT_EQ(positionOf("13"), -1);
  EXPECT_EQ(pay(11, 1), LIBPLIX_ERROR_INVALID_PAYMENT_TYPE);
  ASSERT_EQ(run(libplix_cancel_receipt(handle)), 0);
  EXPECT_EQ(state().status.documentType, 0u);
  // A cancelled receipt adds no document to the storage, and the shift was opened in the model
  // without one.
  EXPECT_EQ(state().fiscalStorage.status.lastDocumentNumber, before);
}

// Once the storage has the document, the sale is done whatever happens to the paper. The close
// must report success, or a caller would sell a second time; the missing printout shows only as
// closed but not printed.
TEST_F(ReceiptThroughCInterface, PaperOutAfterTheStorageClosedCountsAsClosedAndContinues) {
  openShiftNow();
  ASSERT_EQ(openSale(), 0);
  ASSERT_EQ(item(L"a", 10, 1), 0);
  model.with([](P5Sim::RegisterState& s) { s.documents.paperOutOnClose = true; });
  ASSERT_EQ(run(libplix_close_receipt(handle)), 0);
  EXPECT_EQ(documentClosed(), std::make_pair(true, false));
  layer.clearCommands();
  ASSERT_EQ(run(libplix_continue_print(handle)), 0);
  // The printing is finished by one more b2 with "1" in its first field, and that also brings the
  // document type back to 0.
  ASSERT_EQ(sent("b2").size(), 1u);
  EXPECT_EQ(sent("b2")[0].text(0), "1");
  EXPECT_EQ(state().status.documentType, 0u);
}

TEST_F(ReceiptThroughCInterface, CheckDocumentClosedByTheStorageCount) {
  openShiftNow();
  ASSERT_EQ(openSale(), 0);
  // The count is still where it was at the opening, so the receipt is not reported as closed.
  EXPECT_EQ(documentClosed(), std::make_pair(false, false));
  // Someone else's documents moved the count: nothing can be said.
  model.with([](P5Sim::RegisterState& s) { s.fiscalStorage.status.lastDocumentNumber += 3; });
  EXPECT_EQ(documentClosed(), std::make_pair(false, false));
}

// No shift is open at first, so the electronic income opens one, and the shift is electronic too:
// c1 carries "1". The later calls use the shift that is open by then.
TEST_F(ReceiptThroughCInterface, CashMovesTheDrawerAndOpensAnElectronicShift) {
  const uint32_t before = state().fiscalStorage.status.lastDocumentNumber;
  ASSERT_EQ(cash(true, 500, true), 0);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_SHIFT_AUTO_OPENED), 1);
  EXPECT_EQ(sent("c1").at(0).text(0), "1");
  const auto open = sent("b1").at(0);
  EXPECT_EQ(open.text(0), "20");
  EXPECT_EQ(open.text(1), "5");
  // The cash command belongs inside the document, after it is opened and before it is closed.
  EXPECT_LT(positionOf("b1"), positionOf("Q2", "1003"));
  EXPECT_LT(positionOf("Q2", "1003"), positionOf("b2"));
  ASSERT_EQ(cash(false, 200.5), 0);
  // 500 in and 200.5 out leave 299.5, kept as 29950 hundredths. The sum itself travels as the text
  // 200.5.
  EXPECT_EQ(state().receipts.cashInDrawer, 29950u);
  EXPECT_EQ(state().receipts.cashScripts.back(), (Bytes{2, 0, 5, 0, '2', '0', '0', '.', '5'}));
  // More than the drawer holds: no cash, and no document left open.
  EXPECT_EQ(cash(false, 1000), LIBPLIX_ERROR_NO_CASH);
  EXPECT_EQ(state().status.documentType, 0u);
  EXPECT_EQ(state().receipts.cashInDrawer, 29950u);
  // Cash documents do not raise the storage's count, so of everything in this test the shift
  // opening alone does.
  EXPECT_EQ(state().fiscalStorage.status.lastDocumentNumber, before + 1);  // the shift opening
  EXPECT_EQ(run(libplix_cash_income(handle)), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
}

TEST_F(ReceiptThroughCInterface, CashDocumentWhoseCloseFailsIsCancelledAndReported) {
  openShiftNow();
  // The register refuses the closing while the document can still be
  // cancelled: the cash did not move, and the caller must hear so.
  layer.refuse(P5Sim::kFiscalChannel, "b2", P5Sim::WireCode::of(0x613C), P5Sim::Times::once());
  // The refusal lasts for one b2, so the second cash call below reaches the model's own closing.
  // Without the a1 an open document would stay and block whatever is opened next.
  EXPECT_EQ(cash(true, 100), LIBPLIX_ERROR_INVALID_MODE);
  EXPECT_LT(positionOf("b2"), positionOf("a1"));
  EXPECT_EQ(state().status.documentType, 0u);
  // Paper out after the storage closed it: the cash moved, success.
  model.with([](P5Sim::RegisterState& s) { s.documents.paperOutOnClose = true; });
  EXPECT_EQ(cash(true, 100), 0);
}

// The electronic flag of the report goes to c1, as in the electronic cash test, and the text
// attribute becomes a document tag. A second opening is refused because the shift is already open.
TEST_F(ReceiptThroughCInterface, OpenShiftWithItsTagsAndTwiceRefused) {
  libplix_set_param_bool(handle, LIBPLIX_PARAM_REPORT_ELECTRONICALLY, 1);
  libplix_set_param_str(handle, LIBPLIX_PARAM_ADDITIONAL_ATTRIBUTE, L"A");
  libplix_set_param_int(handle, LIBPLIX_PARAM_ADDITIONAL_DATA, 5);
  ASSERT_EQ(run(libplix_open_shift(handle)), 0);
  EXPECT_EQ(sent("c1").at(0).text(0), "1");
  EXPECT_EQ(positionOf("B1", ""), -1);
  const auto tags = state().tags.document;
  ASSERT_EQ(tags.size(), 1u);  // 1276 only: integer additional data is not written
  // 1276 is 0x04FC, and its low byte comes first.
  EXPECT_EQ(tags[0].tlv.at(0), 0xFC);
  EXPECT_TRUE(state().status.shiftOpen);
  EXPECT_NE(run(libplix_open_shift(handle)), 0);
}

TEST_F(ReceiptThroughCInterface, TotalAndTaxes) {
  openShiftNow();
  ASSERT_EQ(openSale(), 0);
  // Without a sum there is nothing to register, and the call succeeds without sending anything. A
  // sum of 0 counts as given and does go to the register.
  EXPECT_EQ(run(libplix_receipt_total(handle)), 0);  // no sum: nothing sent
  EXPECT_EQ(positionOf("bC"), -1);
  // Nothing registered yet: the refusal is explained.
  libplix_set_param_double(handle, LIBPLIX_PARAM_SUM, 0);
  model.with([](P5Sim::RegisterState& s) { s.status.availableOperations &= ~0x10u; });
  EXPECT_EQ(run(libplix_receipt_total(handle)), LIBPLIX_ERROR_INVALID_TOTAL);
  libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT20);
  libplix_set_param_double(handle, LIBPLIX_PARAM_TAX_SUM, 16.67);
  ASSERT_EQ(run(libplix_receipt_tax(handle)), 0);
  libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT22);
  libplix_set_param_double(handle, LIBPLIX_PARAM_TAX_SUM, 16.67);
  ASSERT_EQ(run(libplix_receipt_tax(handle)), 0);
  // A department is no rate that a tax sum could be written under, so the driver refuses it and no
  // tag is added after the two above.
  libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_DEPARTMENT);
  libplix_set_param_double(handle, LIBPLIX_PARAM_TAX_SUM, 1);
  EXPECT_EQ(run(libplix_receipt_tax(handle)), LIBPLIX_ERROR_INVALID_TAX_TYPE);
  const auto tags = state().tags.document;
  // Fatal on purpose: with fewer than two tags the index size() - 2 would wrap around.
  ASSERT_GE(tags.size(), 2u);
  // 16.67 is 1667 hundredths, 0x0683, which gives 83 06 at the end of both values. The 20% sum is
  // one flat record, while the 22% sum lies inside a container of 11 bytes next to a record naming
  // the rate.
  EXPECT_EQ(tags[tags.size() - 2].tlv, (Bytes{0x4E, 0x04, 0x02, 0x00, 0x83, 0x06}));
  EXPECT_EQ(tags.back().tlv,
            (Bytes{0x5F, 0x04, 0x0B, 0x00, 0xAF, 0x04, 0x01, 0x00, 0x0B, 0x60, 0x04, 0x02, 0x00, 0x83, 0x06}));
}

// The register refuses all three totals in the same way, by the same cleared bit, so the driver
// has to find the explanation in what the receipt already holds: a total, a payment or no items.
TEST_F(ReceiptThroughCInterface, RefusedTotalsAreExplainedByTheReceiptsState) {
  struct Case {
    const char* name;
    double paidFirst;  // 0: nothing paid before the total
    bool totalAlreadyRegistered;
    const wchar_t* text;
  };
  const Case cases[] = {
      {"registered twice", 0, true, L"Итог уже зарегистрирован"},
      {"after a payment", 4, false, L"Невозможно зарегистрировать итог - в чеке имеется зарегистрированная оплата"},
  };
  openShiftNow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(openSale(), 0);
    ASSERT_EQ(item(L"a", 10, 1), 0);
    libplix_set_param_double(handle, LIBPLIX_PARAM_SUM, 10);
    if (c.totalAlreadyRegistered) {
      ASSERT_EQ(run(libplix_receipt_total(handle)), 0);
    }
    if (c.paidFirst != 0) {
      // 4 of the 10 leaves the receipt partly paid, so it is the payment that rules out the total,
      // not a finished receipt.
      ASSERT_EQ(pay(LIBPLIX_PT_ELECTRONICALLY, c.paidFirst), 0);
    }
    // The register takes no total any more.
    model.with([](P5Sim::RegisterState& s) { s.status.availableOperations &= ~0x10u; });
    // Given anew, since an earlier total used it up. Without a sum the call would succeed without
    // asking the register.
    libplix_set_param_double(handle, LIBPLIX_PARAM_SUM, 10);
    EXPECT_EQ(run(libplix_receipt_total(handle)), LIBPLIX_ERROR_INVALID_TOTAL);
    EXPECT_EQ(errorText(), c.text);
    // The refused total leaves the receipt open, and the next row could not open its own over it.
    ASSERT_EQ(run(libplix_cancel_receipt(handle)), 0);
  }
  // Nothing registered: the third explanation.
  ASSERT_EQ(openSale(), 0);
  model.with([](P5Sim::RegisterState& s) { s.status.availableOperations &= ~0x10u; });
  libplix_set_param_double(handle, LIBPLIX_PARAM_SUM, 0);
  EXPECT_EQ(run(libplix_receipt_total(handle)), LIBPLIX_ERROR_INVALID_TOTAL);
  EXPECT_EQ(errorText(), L"Невозможно зарегистрировать итог - отсутствуют позиции в чеке");
}

TEST_F(ReceiptThroughCInterface, APaymentNothingWaitsForIsRefusedWith270) {
  openShiftNow();
  ASSERT_EQ(openSale(), 0);
  ASSERT_EQ(item(L"a", 10, 1), 0);
  ASSERT_EQ(pay(LIBPLIX_PT_ELECTRONICALLY, 10), 0);
  // The electronic 10 already covers the item, so the register no longer waits for money.
  EXPECT_EQ(pay(LIBPLIX_PT_CASH, 1), LIBPLIX_ERROR_PAID_NOT_REQUIRED);
  // The refused payment is not counted: the receipt closes as paid.
  ASSERT_EQ(run(libplix_close_receipt(handle)), 0) << errorText();
  // The whole map is compared, so a trace of the refused cash would fail the test as an entry of
  // its own.
  EXPECT_EQ(state().fiscalStorage.documents.back().payments, (std::map<int, uint64_t>{{1, 1000}}));
}

TEST_F(ReceiptThroughCInterface, ACorrectionPaidBeforeItsTotalIsRefusedWith205) {
  openShiftNow();
  // The register takes no correction items, so the driver keeps their sum;
  // with none kept and no total a payment cannot come yet.
  layer.onCommand(
      P5Sim::kFiscalChannel, "b1",
      [&](const P5Sim::Command& command) {
        // The model answers first and the bits are cleared afterwards, because the opening is what
        // settles which operations the receipt allows. Cleared beforehand, they could be set again
        // by the answer.
        P5Sim::Reply reply = *model.answer(P5Sim::kFiscalChannel, command);
        model.with([](P5Sim::RegisterState& s) { s.status.availableOperations &= ~(0x04u | 0x08u); });
        return reply;
      },
      P5Sim::Times::once());
  libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL_CORRECTION);
  libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
  // A correction is opened together with tag 1173, which an ordinary sale does without.
  libplix_set_param_int(handle, 1173, 0);
  ASSERT_EQ(run(libplix_open_receipt(handle)), 0) << errorText();
  layer.clearCommands();
  EXPECT_EQ(pay(LIBPLIX_PT_CASH, 10), LIBPLIX_ERROR_TOTAL_REQUIRED);
  // The driver refuses by itself: neither the payment nor a total in its place goes out.
  EXPECT_EQ(positionOf("bD"), -1);
  EXPECT_EQ(positionOf("bC"), -1);
}

// A payment of type ADD_INFO moves no money. It hands over details which the driver keeps and
// writes as a tag at the close, so nothing is sent at the moment of the call.
TEST_F(ReceiptThroughCInterface, ElectronicPaymentDetailsTravelAsTag1234OnClose) {
  openShiftNow();
  ASSERT_EQ(openSale(), 0);
  ASSERT_EQ(item(L"a", 10, 1), 0);
  libplix_set_param_int(handle, LIBPLIX_PARAM_ELECTRONICALLY_PAYMENT_METHOD, 4);
  libplix_set_param_str(handle, LIBPLIX_PARAM_ELECTRONICALLY_ID, L"77");
  ASSERT_EQ(pay(LIBPLIX_PT_ADD_INFO, 0), 0);
  EXPECT_EQ(positionOf("bD"), -1);
  ASSERT_EQ(run(libplix_close_receipt(handle)), 0);
  const auto tags = state().tags.document;
  ASSERT_FALSE(tags.empty());
  // 1234 is 0x04D2, low byte first, followed by a length of 0x14, the 20 bytes after this header.
  // The payment method 4 and the identifier 77 given above are the last two values inside.
  const Bytes expected{0xD2, 0x04, 0x14, 0x00, 0xD3, 0x04, 0x10, 0x00, 0x3A, 0x04, 0x01, 0x00,
                       0x00, 0xD4, 0x04, 0x01, 0x00, 0x04, 0xD5, 0x04, 0x02, 0x00, '7',  '7'};
  EXPECT_EQ(tags.back().tlv, expected);
}

// The settings the driver keeps for this register, as the settings file
// holds them: either what a caller wrote through the settings operations
// (committed, then read back by a new opening) or a file written by hand.
class KeptSettingsReceiptTest : public ReceiptThroughCInterface {
 protected:
  // Runs while the environment and the handle are still there; the base then takes down the rest.
  void TearDown() override {
    // The other tests of this program expect the defaults.
    std::filesystem::remove_all(tablesFolder());
    ReceiptThroughCInterface::TearDown();
  }
  // Without VKD10_HOME the path is the relative folder "tables" in the working directory. The
  // whole folder gets removed, so the variable has to point at a place meant for tests.
  static std::filesystem::path tablesFolder() {
    const char* home = std::getenv("VKD10_HOME");
    return std::filesystem::path(home ? home : "") / "tables";
  }
  // Opens the register anew over the given file ("" for none: the driver
  // then writes its defaults), then writes and commits the settings.
  void reopen(const std::string& file, const std::vector<std::pair<int, int>>& writes = {}) {
    // SetUp has already opened the driver. The settings are read at the opening, so the file has
    // to be exchanged while the handle is closed.
    libplix_close(handle);
    std::filesystem::remove_all(tablesFolder());
    if (!file.empty()) {
      std::filesystem::create_directories(tablesFolder());
      // The settings file is named after the register's serial number, so the name is taken from
      // the model and not written out here.
      const Bytes serial = state().identity.serialNumber;
      // The stream is a temporary and ends with this statement, which flushes and closes the file
      // before the driver opens it.
      std::ofstream(tablesFolder() / (std::string(serial.begin(), serial.end()) + ".json")) << file;
    }
    // A failed ASSERT returns from reopen alone, so each caller checks HasFatalFailure before
    // going on.
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
    if (!writes.empty()) {
      for (const auto& [number, value] : writes) {
        libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, static_cast<unsigned>(number));
        libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_VALUE, static_cast<unsigned>(value));
        ASSERT_EQ(run(libplix_write_device_setting(handle)), 0) << number;
      }
      ASSERT_EQ(run(libplix_commit_settings(handle)), 0);
      // The second opening reads the committed file back. Without it the test could pass on values
      // the driver merely remembers.
      libplix_close(handle);
      ASSERT_EQ(libplix_open(handle), 0) << errorText();
    }
    // Done after the last opening and followed by clearing the record, so the tests see only the
    // commands of their own receipt.
    openShiftNow();
    layer.clearCommands();
  }
};

// The rows show how two settings work together. 9 switches the opening of the drawer on or off; 65
// limits it to receipts with cash in them. By default 9 is on and 65 off, so a receipt paid
// electronically opens the drawer too. A correction leaves it shut under either combination tried.
TEST_F(KeptSettingsReceiptTest, TheDrawerOpensAfterAReceiptAsTheKeptSettingsSay) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::pair<int, int>> writes;
    int paymentType;
    size_t openings;
    // Last and with a default, so only the correction rows have to name a receipt type.
    int receiptType = LIBPLIX_RT_SELL;
  };
  const Case cases[] = {
      {"defaults, cash", "", {}, LIBPLIX_PT_CASH, 1},
      // A correction moves no cash of the day: the drawer stays shut.
      {"defaults, a correction paid in cash", "", {}, LIBPLIX_PT_CASH, 0, LIBPLIX_RT_SELL_CORRECTION},
      {"by hand, a correction paid in cash",
       R"({"9": true, "65": true})",
       {},
       LIBPLIX_PT_CASH,
       0,
       LIBPLIX_RT_BUY_CORRECTION},
      {"defaults, no cash", "", {}, LIBPLIX_PT_ELECTRONICALLY, 1},
      {"65 written, no cash", "", {{65, 1}}, LIBPLIX_PT_ELECTRONICALLY, 0},
      {"65 written, cash", "", {{65, 1}}, LIBPLIX_PT_CASH, 1},
      {"9 written off", "", {{9, 0}}, LIBPLIX_PT_CASH, 0},
      {"by hand, no cash", R"({"9": true, "65": true})", {}, LIBPLIX_PT_ELECTRONICALLY, 0},
      {"by hand, cash", R"({"9": true, "65": true})", {}, LIBPLIX_PT_CASH, 1},
      {"by hand, off", R"({"9": false})", {}, LIBPLIX_PT_CASH, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopen(c.file, c.writes);
    if (HasFatalFailure()) return;
    libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, static_cast<unsigned>(c.receiptType));
    libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
    if (c.receiptType != LIBPLIX_RT_SELL) libplix_set_param_int(handle, 1173, 0);
    ASSERT_EQ(run(libplix_open_receipt(handle)), 0) << errorText();
    ASSERT_EQ(item(L"a", 10, 1), 0);
    // No payment is made beforehand: the close pays the whole 10 with this type, which decides
    // whether the receipt has cash in it.
    libplix_set_param_int(handle, LIBPLIX_PARAM_PAYMENT_TYPE, static_cast<unsigned>(c.paymentType));
    ASSERT_EQ(run(libplix_close_receipt(handle)), 0) << errorText();
    const auto drawer = sent("q2");
    ASSERT_EQ(drawer.size(), c.openings);
    // With no q2 sent there is no first element to look at below.
    if (c.openings == 0) continue;
    EXPECT_GT(positionOf("q2"), positionOf("b2"));
    EXPECT_EQ(drawer[0].fields, (std::vector<Bytes>{bytesOf("0"), bytesOf("0")}));
  }
}

// Setting 299 alone is not enough: the item gets its section when the setting is on and a
// department was given as well.
TEST_F(KeptSettingsReceiptTest, AnItemCarriesItsSectionWhenSectionsAreRegistered) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::pair<int, int>> writes;
    bool carried;
    bool departmentGiven = true;
  };
  const Case cases[] = {
      {"defaults", "", {}, false},
      {"written", "", {{299, 1}}, true},
      {"by hand", R"({"299": true})", {}, true},
      // Without a department given the item carries no section.
      {"written, no department", "", {{299, 1}}, false, false},
  };
  // User tag 1 holds the section as one digit character.
  const Bytes section{0x01, 0x00, 0x01, 0x00, '3'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopen(c.file, c.writes);
    if (HasFatalFailure()) return;
    ASSERT_EQ(openSale(), 0);
    // Left unset for the last row. Setting a department of 0 instead would be another case.
    if (c.departmentGiven) libplix_set_param_int(handle, LIBPLIX_PARAM_DEPARTMENT, 3);
    ASSERT_EQ(item(L"a", 10, 1), 0) << errorText();
    const auto tags = sent("aA");
    // User tag 1 with any section: without a department it would be "1".
    const bool carried = std::any_of(tags.begin(), tags.end(), [&](const P5Sim::Command& tag) {
      return tag.text(0) == "1" && tag.field(1).size() == section.size() &&
             std::equal(section.begin(), section.end() - 1, tag.field(1).begin());
    });
    EXPECT_EQ(carried, c.carried);
    const bool carriedThree = std::any_of(tags.begin(), tags.end(), [&](const P5Sim::Command& tag) {
      return tag.text(0) == "1" && tag.field(1) == section;
    });
    EXPECT_EQ(carriedThree, c.carried);
    ASSERT_EQ(run(libplix_cancel_receipt(handle)), 0);
  }
}

// The payment types from 6 on have a setting each, 254 for type 7 and 257 for type 10. The kept
// list entry is translated on the way: entry 3 goes out with 2 as the last field and entry 4 with
// 5.
TEST_F(KeptSettingsReceiptTest, PaymentTypesSixToTenSendTheKeptPaymentFormAsPlainDigits) {
  struct Case {
    std::vector<std::pair<int, int>> writes;
    int paymentType;
    const char* wire;  // "bD" as the register receives it
  };
  const Case cases[] = {
      {{}, LIBPLIX_PT_6, "bD1;10;1;"},  // the default form "Безналичными"
      // The caller names the list entry, the register gets its form number.
      {{{254, 3}}, LIBPLIX_PT_7, "bD2;10;2;"},
      {{{257, 4}}, LIBPLIX_PT_10, "bD3;10;5;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wire);
    reopen("", c.writes);
    if (HasFatalFailure()) return;
    ASSERT_EQ(openSale(), 0);
    ASSERT_EQ(item(L"a", 10, 1), 0);
    ASSERT_EQ(pay(c.paymentType, 10), 0) << errorText();
    const auto payments = sent("bD");
    ASSERT_EQ(payments.size(), 1u);
    // Compares the encoded command as a whole, so a sum written as 10.00 or a field too many fails
    // as well.
    EXPECT_EQ(P5Sim::encodeCommand(payments[0].code, payments[0].fields), bytesOf(c.wire));
    ASSERT_EQ(run(libplix_close_receipt(handle)), 0) << errorText();
  }
}

}  // namespace

namespace {

// Checks which registers can merge receipt items, judged by the FFD version and the firmware of
// the model, and what opening does with the merge setting when the register cannot.
class MergeSupportThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  // The buffer starts out zeroed, so the reason reads as an empty string if the driver writes
  // nothing. Results other than 1 count as not supported.
  bool validate(std::wstring* reason = nullptr) {
    std::vector<wchar_t> text(512);
    const int result = libplix_validate_merge_position_support(handle, text.data(), static_cast<int>(text.size()));
    if (reason) *reason = text.data();
    return result == 1;
  }
  // Changes the model only. An open handle may still hold the old version, so the tests open the
  // driver after this.
  void firmware(const std::string& configuration, const std::string& development = "0") {
    model.with([&](P5Sim::RegisterState& s) {
      s.info.versions[4] = configuration;
      s.settingsPattern.developmentFlag = development;
    });
  }
};

TEST_F(MergeSupportThroughCInterface, ReasonsByFfdAndFirmware) {
  openAutomaticModel();
  struct Case {
    const char* ffd;
    const char* configuration;
    const char* development;
    bool supported;
    const wchar_t* reason;
  };
  // The rows meet at the limit: 5.12 is enough, with or without a third number, and 5.11.9 is not,
  // unless the development flag is 1. The last row has new enough firmware and fails on the FFD
  // alone, so its reason must name the FFD.
  const Case cases[] = {
      {"4", "5.12", "0", true, L""},
      {"4", "5.12.0", "0", true, L""},
      {"4", "5.11.9", "0", false, L"прошивки"},
      {"4", "5.11.9", "1", true, L""},
      {"4", "x", "0", true, L""},  // no version to judge
      {"2", "5.12.0", "0", false, L"ФФД 1.2"},
  };
  for (const Case& c : cases) {
    firmware(c.configuration, c.development);
    model.with([&](P5Sim::RegisterState& s) { s.registration.usedFfd = c.ffd; });
    // Opened anew for each row, so that the driver takes up the changed version and FFD.
    libplix_close(handle);
    ASSERT_EQ(libplix_open(handle), 0);
    std::wstring reason;
    EXPECT_EQ(validate(&reason), c.supported) << c.configuration;
    // The expected text is a fragment of the reason. An empty fragment is found in any text, so
    // the supported rows are decided by the result above.
    EXPECT_NE(reason.find(c.reason), std::wstring::npos) << c.configuration;
  }
}

// Asking for merging on firmware that is too old must not keep the register from opening. This
// test opens the driver itself, because the setting has to be in place before the opening.
TEST_F(MergeSupportThroughCInterface, OpenSwitchesMergingOffOnARegisterThatCannot) {
  firmware("5.11.9");
  const std::wstring settings = L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                std::to_wstring(port) + L",\"MergeReceiptItems\":1}";
  ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
  ASSERT_EQ(libplix_open(handle), 0);
  // Only the device's copy is off: the handle keeps what the caller set.
  std::vector<wchar_t> value(16);
  // Read back through the handle after the opening, to show that the caller's 1 was not
  // overwritten.
  libplix_get_single_setting(handle, L"MergeReceiptItems", value.data(), static_cast<int>(value.size()));
  EXPECT_EQ(std::wstring(value.data()), L"1");
}

}  // namespace
