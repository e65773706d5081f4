// One whole fiscal cycle through the C interface against the simulated
// register: a sale that opens the shift, an X report and the shift-close
// report; then the fiscal-storage queries read back what the cycle left in
// the storage's memory.
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/model_register_fixture.h"

namespace {

// Runs a sale, an X report and a shift close through the driver's C calls, then compares what the
// driver reads back with the model's own records. The helpers set the parameters a call needs,
// make the call and pass its result to ok(), which names the step on failure. The steps form one
// chain: the receipt opens shift 1, the reports need that shift, and the final queries look up
// documents that the earlier steps stored.
class FiscalCycleThroughCInterface : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    openAutomaticModel();
  }
  // ASSERT_EQ needs a function that returns void. A failure leaves only this helper and the test
  // body runs on, so the first step named in the output is the one to look at.
  void ok(int result, const char* step) { ASSERT_EQ(result, 0) << step << ": " << libplix_error_code(handle); }
  void item(const wchar_t* name, double price, double quantity) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, name);
    libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, price);
    libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, quantity);
    libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT20);
    ok(libplix_registration(handle), "item");
  }
  void pay(int type, double sum) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_PAYMENT_TYPE, static_cast<unsigned>(type));
    libplix_set_param_double(handle, LIBPLIX_PARAM_PAYMENT_SUM, sum);
    ok(libplix_payment(handle), "payment");
  }
  // Zero stands for no document number and leaves the parameter unset, for the queries that do not
  // ask about one document.
  void query(int dataType, unsigned documentNumber = 0) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_FN_DATA_TYPE, static_cast<unsigned>(dataType));
    if (documentNumber != 0) libplix_set_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER, documentNumber);
    ok(libplix_fn_query_data(handle), "query");
  }
  // The buffer starts out zeroed and the result ends at the first zero character, so an id that
  // yields nothing reads as an empty string.
  std::wstring text(int id) {
    std::vector<wchar_t> value(128);
    libplix_get_param_str(handle, id, value.data(), static_cast<int>(value.size()));
    return value.data();
  }
};

TEST_F(FiscalCycleThroughCInterface, CycleIsReadBackFromTheStorage) {
  libplix_set_param_str(handle, 1021, L"Иванов");
  libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
  libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
  ok(libplix_open_receipt(handle), "open receipt");
  // No shift was opened beforehand; opening the receipt did it and reports so here.
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_SHIFT_AUTO_OPENED), 1);
  item(L"Молоко", 89.9, 2);
  item(L"Хлеб", 54.5, 1);
  pay(LIBPLIX_PT_CASH, 200);
  // The two payments match the items exactly: 2 * 89.9 + 54.5 = 234.3, and 200 + 34.3 = 234.3, so
  // no change is due.
  pay(LIBPLIX_PT_ELECTRONICALLY, 34.3);
  ok(libplix_close_receipt(handle), "close receipt");
  ok(libplix_check_document_closed(handle), "check closed");
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_DOCUMENT_CLOSED), 1);
  EXPECT_EQ(libplix_get_param_bool(handle, LIBPLIX_PARAM_DOCUMENT_PRINTED), 1);
  // A copy taken now, while the receipt is still the newest document; the shift close later puts
  // another one at the back of the list.
  const P5Sim::FnDocument receipt = model.state().fiscalStorage.documents.back();

  // The register's journal gives the receipt back as one TLV document.
  ok(libplix_get_last_document_journal(handle), "last document from the journal");
  std::vector<unsigned char> document(65536);
  const int size =
      libplix_get_param_bytearray(handle, LIBPLIX_PARAM_TLV_LIST, document.data(), static_cast<int>(document.size()));
  ASSERT_GT(size, 4);
  // The type is in the first two bytes, low byte first: 3 and 0 give 3.
  EXPECT_EQ(document[0] | (document[1] << 8), 3);  // a receipt

  // The register's own state after the receipt: the shift it opened on the
  // way and the receipt counted in it.
  libplix_set_param_int(handle, LIBPLIX_PARAM_DATA_TYPE, LIBPLIX_DT_SHIFT_STATE);
  ok(libplix_query_data(handle), "shift state");
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_SHIFT_STATE), static_cast<unsigned>(LIBPLIX_SS_OPENED));
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_SHIFT_NUMBER), 1u);
  libplix_set_param_int(handle, LIBPLIX_PARAM_DATA_TYPE, LIBPLIX_DT_RECEIPT_STATE);
  ok(libplix_query_data(handle), "receipt state");
  // The receipt is closed by now, so the type reads 0 and not the sale type set before opening.
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE), 0u);

  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_X);
  ok(libplix_report(handle), "X report");
  query(LIBPLIX_FNDT_SHIFT);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_SHIFT_NUMBER), 1u);
  // Still 1 after the X report, which does not count as a receipt.
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPT_NUMBER), 1u);

  libplix_set_param_int(handle, LIBPLIX_PARAM_REPORT_TYPE, LIBPLIX_RT_CLOSE_SHIFT);
  ok(libplix_report(handle), "shift close");
  const P5Sim::RegisterState after = model.state();
  EXPECT_FALSE(after.fiscalStorage.shift.open);
  // The shift closing, type 5, is now the newest document, and the next query has to return its
  // number.
  EXPECT_EQ(after.fiscalStorage.documents.back().type, 5);

  query(LIBPLIX_FNDT_LAST_DOCUMENT);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER), after.fiscalStorage.documents.back().number);

  // The receipt is no longer the last document, so it is asked for by the number saved earlier.
  query(LIBPLIX_FNDT_DOCUMENT_BY_NUMBER, receipt.number);
  wchar_t sign[16];
  // The sign is compared as text padded with zeros to ten digits: 1234567 would read 0001234567.
  // Ten digits hold the largest 32-bit value, and 16 characters leave room for the terminator.
  std::swprintf(sign, 16, L"%010u", receipt.fiscalSign);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_DOCUMENT_NUMBER), receipt.number);
  EXPECT_EQ(text(LIBPLIX_PARAM_FISCAL_SIGN), sign);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_FN_DOCUMENT_TYPE), 3u);
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE), static_cast<unsigned>(LIBPLIX_RT_SELL));
  // The receipt total, 179.80 + 54.50, as the storage kept it.
  EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, 1020), 234.30);
}

}  // namespace
