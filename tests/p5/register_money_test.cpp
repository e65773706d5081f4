// Money through the driver against the simulated register, which judges it
// as a register does: a receipt short of its total does not close, a total
// that is not the items' sum is refused, and the drawer's cash follows
// sales, returns, cash in and cash out, read back as the caller reads it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/p5/json_task_fixture.h"

namespace {

class RegisterMoney : public P5Test::JsonTaskRegisterTest {
 protected:
  int run(int result) { return result < 0 ? libplix_error_code(handle) : result; }
  using JsonTaskRegisterTest::run;

  size_t storedDocuments() const { return model.state().fiscalStorage.documents.size(); }
  const P5Sim::FnDocument lastDocument() const { return model.state().fiscalStorage.documents.back(); }
  uint32_t openDocument() const { return model.state().status.documentType; }

  int openSale(int type = LIBPLIX_RT_SELL) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, static_cast<unsigned>(type));
    libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
    return run(libplix_open_receipt(handle));
  }
  int item(double price, double quantity) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, L"Товар");
    libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, price);
    libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, quantity);
    return run(libplix_registration(handle));
  }
  int pay(int type, double sum) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_PAYMENT_TYPE, static_cast<unsigned>(type));
    libplix_set_param_double(handle, LIBPLIX_PARAM_PAYMENT_SUM, sum);
    return run(libplix_payment(handle));
  }
  // One command put on the fiscal channel as it stands ("#" and the text).
  int raw(const wchar_t* command) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_COMMAND_BUFFER, command);
    return run(libplix_run_command(handle));
  }
  // A counter of the drawer as libplix_query_data answers it.
  double drawerSum(unsigned dataType = LIBPLIX_DT_CASH_SUM) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_DATA_TYPE, dataType);
    EXPECT_EQ(run(libplix_query_data(handle)), 0) << errorText();
    return libplix_get_param_double(handle, LIBPLIX_PARAM_SUM);
  }
  unsigned drawerCount(unsigned dataType) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_DATA_TYPE, dataType);
    EXPECT_EQ(run(libplix_query_data(handle)), 0) << errorText();
    return libplix_get_param_int(handle, LIBPLIX_PARAM_DOCUMENTS_COUNT);
  }
  static std::wstring sell(const std::wstring& type, const std::wstring& price, const std::wstring& payments) {
    return L"{\"type\":\"" + type +
           L"\",\"taxationType\":\"osn\",\"items\":[{\"type\":\"position\",\"name\":\"A\","
           L"\"price\":" +
           price + L",\"quantity\":1,\"amount\":" + price +
           L",\"tax\":{\"type\":\"none\"}}],"
           L"\"payments\":[" +
           payments + L"]}";
  }
};

TEST_F(RegisterMoney, ReceiptShortOfItsTotalIsNotClosed) {
  ASSERT_EQ(openSale(), 0) << errorText();
  // 1.005 reaches the register as the driver rounds it, 1.01.
  ASSERT_EQ(item(1.005, 1), 0) << errorText();
  ASSERT_EQ(pay(LIBPLIX_PT_CASH, 1.00), 0) << errorText();
  const size_t documents = storedDocuments();
  // Closed as it stands, a kopeck short: the register refuses, the receipt
  // stays open and nothing reaches the storage.
  EXPECT_EQ(raw(L"#b20;"), LIBPLIX_ERROR_DENIED_IN_OPENED_RECEIPT) << errorText();
  EXPECT_EQ(openDocument(), 1u);
  EXPECT_EQ(storedDocuments(), documents);
  EXPECT_DOUBLE_EQ(drawerSum(), 0);
  // The driver's own closing pays the kopeck still due.
  ASSERT_EQ(run(libplix_close_receipt(handle)), 0) << errorText();
  EXPECT_EQ(lastDocument().sum, 101u);
  EXPECT_EQ(lastDocument().payments, (std::map<int, uint64_t>{{0, 101}}));
  EXPECT_DOUBLE_EQ(drawerSum(), 1.01);
}

TEST_F(RegisterMoney, JsonReceiptWhoseTotalIsNotTheItemsSumIsRefusedAndCancelled) {
  // The task adds 1.005 up as 1.00 while the driver sends the item as 1.01:
  // the register refuses the total, and no receipt is printed for a
  // customer who paid 1.00.
  const size_t documents = storedDocuments() + 1;  // the shift the receipt opens
  const std::wstring refused = run(sell(L"sell", L"1.005", L"{\"type\":\"cash\",\"sum\":1.00}"));
  EXPECT_EQ(refused.substr(0, 5), L"227: ") << refused;
  EXPECT_NE(refused.find(L"Неверный итог чека"), std::wstring::npos) << refused;
  EXPECT_EQ(openDocument(), 0u);
  EXPECT_EQ(storedDocuments(), documents);
  for (const P5Sim::FnDocument& document : model.state().fiscalStorage.documents) EXPECT_NE(document.type, 3u);
  // The same sale in whole kopecks closes, paid in full.
  const std::wstring sold = run(sell(L"sell", L"1.01", L"{\"type\":\"cash\",\"sum\":1.01}"));
  ASSERT_EQ(sold.substr(0, 19), L"0: {\"fiscalParams\":") << sold;
  EXPECT_EQ(lastDocument().sum, 101u);
}

TEST_F(RegisterMoney, CashSumFollowsSalesReturnsCashInAndCashOut) {
  EXPECT_DOUBLE_EQ(drawerSum(), 0);
  std::wstring answer = run(L"{\"type\":\"cashIn\",\"cashSum\":500}");
  EXPECT_NE(answer.find(L"\"cashSum\":500"), std::wstring::npos) << answer;
  answer = run(sell(L"sell", L"150.5", L"{\"type\":\"cash\",\"sum\":200}"));
  ASSERT_EQ(answer.substr(0, 3), L"0: ") << answer;
  // Paid by card: the drawer does not move.
  answer = run(sell(L"sell", L"99", L"{\"type\":\"electronically\",\"sum\":99}"));
  ASSERT_EQ(answer.substr(0, 3), L"0: ") << answer;
  answer = run(sell(L"sellReturn", L"50", L"{\"type\":\"cash\",\"sum\":50}"));
  ASSERT_EQ(answer.substr(0, 3), L"0: ") << answer;
  EXPECT_DOUBLE_EQ(drawerSum(), 600.5);
  answer = run(L"{\"type\":\"cashOut\",\"cashSum\":100.5}");
  EXPECT_NE(answer.find(L"\"cashSum\":500"), std::wstring::npos) << answer;
  answer = run(L"{\"type\":\"getCashDrawerStatus\"}");
  EXPECT_NE(answer.find(L"\"cashSum\":500"), std::wstring::npos) << answer;
  // A return that needs more cash than the drawer holds is refused, and
  // the task leaves no receipt open.
  answer = run(sell(L"sellReturn", L"500.01", L"{\"type\":\"cash\",\"sum\":500.01}"));
  EXPECT_EQ(answer.substr(0, 4), L"80: ") << answer;
  EXPECT_EQ(openDocument(), 0u);
  EXPECT_DOUBLE_EQ(drawerSum(), 500);
  EXPECT_DOUBLE_EQ(drawerSum(LIBPLIX_DT_CASHIN_SUM), 500);
  EXPECT_EQ(drawerCount(LIBPLIX_DT_CASHIN_COUNT), 1u);
  EXPECT_DOUBLE_EQ(drawerSum(LIBPLIX_DT_CASHOUT_SUM), 100.5);
  EXPECT_EQ(drawerCount(LIBPLIX_DT_CASHOUT_COUNT), 1u);
}

}  // namespace
