#include "tools/p5sim/receipt_model.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/p5sim/receipt_printout.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/test_client.h"

namespace P5Sim {
namespace {

Command receiptCommand(const std::string& code, std::vector<Bytes> fields = {}) {
  Command out;
  out.code = code;
  out.fields = std::move(fields);
  return out;
}

std::vector<Bytes> texts(const std::vector<std::string>& values) {
  std::vector<Bytes> out;
  for (const auto& value : values) out.push_back(bytesOf(value));
  return out;
}

Bytes cashRecord(uint16_t tag, const std::string& sum) {
  Bytes record{static_cast<uint8_t>(tag), 0, static_cast<uint8_t>(sum.size()), 0};
  record.insert(record.end(), sum.begin(), sum.end());
  return record;
}

class ReceiptModelTest : public ::testing::Test {
 protected:
  uint16_t send(const std::string& code, const std::vector<std::string>& fields = {}) {
    return model.answer(kFiscalChannel, receiptCommand(code, texts(fields)))->code;
  }
  std::vector<std::string> sums() {
    std::vector<std::string> out;
    const std::optional<Reply> reply = model.answer(kFiscalChannel, receiptCommand("13"));
    for (const Bytes& field : reply->fields) {
      out.emplace_back(field.begin(), field.end());
    }
    return out;
  }
  void openShift() {
    ASSERT_EQ(send("c1", {"0"}), ResultCode::kSuccess);
    ASSERT_EQ(send("c2", {"0"}), ResultCode::kSuccess);
  }
  uint16_t cash(uint16_t tag, const std::string& sum) {
    if (send("b1", {"20", "0", "0"}) != ResultCode::kSuccess) return 0;
    const uint16_t code =
        model.answer(kFiscalChannel, receiptCommand("Q2", {bytesOf("1003"), cashRecord(tag, sum)}))->code;
    if (code == ResultCode::kSuccess)
      send("b2", {"0"});
    else
      send("a1");
    return code;
  }
  RegisterModel model;
};

TEST(ReceiptMoney, KopecksAndTheirText) {
  EXPECT_EQ(kopecksOf("12.5"), 1250u);
  EXPECT_EQ(kopecksOf("0.01"), 1u);
  EXPECT_EQ(kopecksOf("100"), 10000u);
  EXPECT_EQ(kopecksOf("1.230000"), 123u);
  EXPECT_FALSE(kopecksOf("1.234"));
  EXPECT_FALSE(kopecksOf("-1"));
  EXPECT_FALSE(kopecksOf(""));
  EXPECT_FALSE(kopecksOf("18446744073709551617"));  // would wrap to a kopeck
  EXPECT_EQ(moneyText(5), "0.05");
  EXPECT_EQ(moneyText(12345), "123.45");
}

TEST(ReceiptMoney, QuantitiesAndTheRegistersPriceTimesQuantity) {
  EXPECT_EQ(millionthsOf("1"), 1000000u);
  EXPECT_EQ(millionthsOf("0.123457"), 123457u);
  EXPECT_EQ(millionthsOf("2.50000000"), 2500000u);
  EXPECT_EQ(millionthsOf("99999999"), 99999999000000u);
  for (const char* bad : {"", ".5", "1.1234567", "-1", "1e3", "100000000", "1.2.3"}) {
    EXPECT_FALSE(millionthsOf(bad)) << bad;
  }
  struct Case {
    uint64_t price;
    uint64_t quantity;
    uint64_t cost;
  };
  const Case kCases[] = {
      {101, 1000000, 101},  // 1.01 x 1
      {100, 1005000, 101},  // 1.00 x 1.005 = 1.005: half a kopeck goes up
      {1, 500000, 1},       // 0.005
      {1, 499999, 0},       // just below half a kopeck
      {8990, 2000000, 17980},
      {(uint64_t{1} << 48) - 1, 1000000, (uint64_t{1} << 48) - 1},
      // Far past any sum the register keeps: no wrap-around to a small sum.
      {(uint64_t{1} << 48) - 1, 99999999000000u, UINT64_MAX},
  };
  for (const Case& c : kCases) EXPECT_EQ(costOf(c.price, c.quantity), c.cost) << c.price << " x " << c.quantity;
}

TEST_F(ReceiptModelTest, ItemsAndPaymentsMoveTheSumsAndReachTheStorage) {
  openShift();
  ASSERT_EQ(send("b1", {"1", "0", "1"}), ResultCode::kSuccess);
  EXPECT_EQ(send("bB", {"x", "1", "1", "1", "6", "1", "4"}), 0x613C);  // no item begun
  ASSERT_EQ(send("bA", {"0"}), ResultCode::kSuccess);
  ASSERT_EQ(send("bB", {"Milk", "60.00", "2", "120.00", "6", "120.00", "4"}), ResultCode::kSuccess);
  ASSERT_EQ(send("bA", {"0"}), ResultCode::kSuccess);
  ASSERT_EQ(send("bB", {"Bread", "30.50", "1", "30.50", "6", "30.50", "4", "1"}), ResultCode::kSuccess);
  EXPECT_EQ(sums(), (std::vector<std::string>{"150.50", "150.50", "0.00"}));
  ASSERT_EQ(send("bD", {"1", "50.50"}), ResultCode::kSuccess);
  ASSERT_EQ(send("bD", {"0", "200"}), ResultCode::kSuccess);
  EXPECT_EQ(sums(), (std::vector<std::string>{"150.50", "0.00", "100.00"}));
  EXPECT_EQ(send("bD", {"0", "1"}), 0x613C);  // nothing left to pay
  ASSERT_EQ(send("b2", {"0"}), ResultCode::kSuccess);

  const RegisterState state = model.state();
  const FnDocument& stored = state.fiscalStorage.documents.back();
  EXPECT_EQ(stored.type, 3);
  EXPECT_EQ(stored.operation, 1);
  EXPECT_EQ(stored.sum, 15050u);
  EXPECT_EQ(stored.payments.at(0), 10000u);  // the change came out of the cash
  EXPECT_EQ(stored.payments.at(1), 5050u);
  EXPECT_EQ(state.receipts.cashInDrawer, 10000u);
  EXPECT_EQ(state.info.shiftCounters.at("1")[0], "1");
  EXPECT_EQ(state.info.shiftCounters.at("1")[1], "100.00");
  ASSERT_EQ(state.receipts.items.size(), 2u);
  EXPECT_FALSE(state.receipts.items[0].paymentObject);
  const std::string printout = printoutOf(state.documents.printed.back());
  EXPECT_NE(printout.find("Bread"), std::string::npos);
  EXPECT_NE(printout.find("ИТОГ 150.50"), std::string::npos);
  EXPECT_NE(printout.find("СДАЧА 100.00"), std::string::npos);
}

TEST_F(ReceiptModelTest, CashScriptMovesTheDrawerAndRefusesMoreThanItHolds) {
  openShift();
  EXPECT_EQ(cash(1, "100.5"), ResultCode::kSuccess);
  EXPECT_EQ(cash(2, "100.51"), 0x6232);
  EXPECT_EQ(cash(2, "0.5"), ResultCode::kSuccess);
  EXPECT_EQ(model.state().receipts.cashInDrawer, 10000u);
  EXPECT_EQ(model.state().status.documentType, 0u);
}

// A cash document moves the drawer and counts (registers 0x8000 to 0x8004)
// when it closes: until then the host may still cancel it, and a cancelled
// one leaves no trace. The X report is the service document its script ran in.
TEST_F(ReceiptModelTest, ServiceDocumentTakesEffectWhenItCloses) {
  openShift();
  const auto registers = [&] {
    std::string out;
    for (uint16_t number = 0x8000; number <= 0x8004; ++number)
      out += *drawerRegister(model.state().receipts, number) + ";";
    return out;
  };
  const auto script = [&](const char* id, const Bytes& record) {
    return model.answer(kFiscalChannel, receiptCommand("Q2", {bytesOf(id), record}))->code;
  };
  ASSERT_EQ(send("b1", {"20", "0", "0"}), ResultCode::kSuccess);
  ASSERT_EQ(script("1003", cashRecord(1, "100.5")), ResultCode::kSuccess);
  EXPECT_EQ(registers(), "0.00;0;0.00;0;0.00;");
  // What the open document registered is not in the drawer yet.
  ASSERT_EQ(send("b2", {"0"}), ResultCode::kSuccess);
  EXPECT_EQ(registers(), "100.50;1;100.50;0;0.00;");
  EXPECT_FALSE(model.state().documents.printed.back().xReport);

  ASSERT_EQ(send("b1", {"20", "0", "0"}), ResultCode::kSuccess);
  ASSERT_EQ(script("1003", cashRecord(2, "60")), ResultCode::kSuccess);
  // Two records of one document add up against the drawer.
  EXPECT_EQ(script("1003", cashRecord(2, "40.51")), 0x6232);
  ASSERT_EQ(send("a1"), ResultCode::kSuccess);
  EXPECT_EQ(registers(), "100.50;1;100.50;0;0.00;");

  ASSERT_EQ(send("b1", {"20", "0", "0"}), ResultCode::kSuccess);
  ASSERT_EQ(script("1004", Bytes()), ResultCode::kSuccess);
  ASSERT_EQ(send("b2", {"0"}), ResultCode::kSuccess);
  EXPECT_TRUE(model.state().documents.printed.back().xReport);
  EXPECT_EQ(registers(), "100.50;1;100.50;0;0.00;");
  // A service document nothing ran in is no report.
  ASSERT_EQ(send("b1", {"20", "0", "0"}), ResultCode::kSuccess);
  ASSERT_EQ(send("b2", {"0"}), ResultCode::kSuccess);
  EXPECT_FALSE(model.state().documents.printed.back().xReport);
}

TEST_F(ReceiptModelTest, FaultRefusesAnItemWithoutPaymentObjectOnce) {
  openShift();
  model.with([](RegisterState& state) { state.receipts.refuseWithoutPaymentObjectOnce = true; });
  ASSERT_EQ(send("b1", {"1", "0", "1"}), ResultCode::kSuccess);
  ASSERT_EQ(send("bA", {"0"}), ResultCode::kSuccess);
  EXPECT_EQ(send("bB", {"a", "1", "1", "1", "6", "1", "4"}), ResultCode::kInvalidFormat);
  EXPECT_EQ(send("bB", {"a", "1", "1", "1", "6", "1", "4", "1"}), ResultCode::kSuccess);
  ASSERT_EQ(send("bA", {"0"}), ResultCode::kSuccess);
  EXPECT_EQ(send("bB", {"a", "1", "1", "1", "6", "1", "4"}), ResultCode::kSuccess);
}

TEST_F(ReceiptModelTest, CancelledReceiptLeavesNothingBehind) {
  openShift();
  ASSERT_EQ(send("b1", {"1", "0", "1"}), ResultCode::kSuccess);
  ASSERT_EQ(send("bA", {"0"}), ResultCode::kSuccess);
  ASSERT_EQ(send("bB", {"a", "5", "1", "5", "6", "5", "4"}), ResultCode::kSuccess);
  ASSERT_EQ(send("a1"), ResultCode::kSuccess);
  EXPECT_EQ(sums()[0], "0.00");
  EXPECT_TRUE(model.state().receipts.items.empty());
}

// The register over its link: commands as the host's bytes, answers as the
// register's bytes.
class RegisterMoneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.attach(layer);
    ASSERT_EQ(wire("c10;"), ResultCode::kSuccess);
    ASSERT_EQ(wire("c20;"), ResultCode::kSuccess);
  }
  // The result code of one command given as its exact bytes; `answer` gets
  // the bytes after the code.
  uint16_t wire(const std::string& command, std::string* answer = nullptr) {
    const Testing::Exchanged got = Testing::exchange(reg, kFiscalChannel, bytesOf(command));
    EXPECT_TRUE(got.answered) << command;
    if (answer) *answer = Testing::text(got.data);
    return got.code;
  }
  std::string answerOf(const std::string& command) {
    std::string answer;
    EXPECT_EQ(wire(command, &answer), ResultCode::kSuccess) << command;
    return answer;
  }
  // Script "1002" reading one of the drawer's registers: its number, low
  // byte first, and an empty value.
  std::string drawer(uint8_t low) { return answerOf(std::string("Q21002;") + char(low) + '\x80' + '\0' + '\0' + ';'); }
  // A paid receipt of one item, closed: "b1" type, the item's price,
  // quantity and sum, then one payment.
  uint16_t receipt(char type, const std::string& item, const std::string& payment) {
    EXPECT_EQ(wire(std::string("b1") + type + ";0;1;"), ResultCode::kSuccess);
    EXPECT_EQ(wire("bA0;"), ResultCode::kSuccess);
    EXPECT_EQ(wire("bBItem;" + item + ";6;0;4;"), ResultCode::kSuccess);
    EXPECT_EQ(wire("bD" + payment), ResultCode::kSuccess);
    const uint16_t code = wire("b20;");
    // A receipt the register would not close is cancelled, so that the
    // next one finds none open; the caller checks the code it returns.
    if (code != ResultCode::kSuccess) {
      EXPECT_EQ(wire("a1"), ResultCode::kSuccess);
    }
    return code;
  }
  uint16_t cash(char tag, const std::string& sum) {
    EXPECT_EQ(wire("b120;0;0;"), ResultCode::kSuccess);
    std::string record{tag, '\0', static_cast<char>(sum.size()), '\0'};
    const uint16_t code = wire("Q21003;" + record + sum + ";");
    EXPECT_EQ(wire(code == ResultCode::kSuccess ? "b20;" : "a1"), ResultCode::kSuccess);
    return code;
  }
  RegisterState state() const { return model.state(); }

  Register reg;
  RegisterModel model;
  CommandLayer layer{reg};
};

TEST_F(RegisterMoneyTest, UnderpaidReceiptIsRefusedAndStaysOpenUntilPaidInFull) {
  const size_t documents = state().fiscalStorage.documents.size();
  const size_t printed = state().documents.printed.size();
  ASSERT_EQ(wire("b11;0;1;"), ResultCode::kSuccess);
  ASSERT_EQ(wire("bA0;"), ResultCode::kSuccess);
  // A fraction of a kopeck is not money the register keeps.
  EXPECT_EQ(wire("bBItem;1.005;1;1.005;6;1.005;4;"), ResultCode::kInvalidFormat);
  // 1.005 as the host rounds it.
  ASSERT_EQ(wire("bBItem;1.01;1;1.01;6;1.01;4;"), ResultCode::kSuccess);
  ASSERT_EQ(wire("bD0;1.00;"), ResultCode::kSuccess);
  EXPECT_EQ(answerOf("13"), "1.01;0.01;0.00;");
  // The closing is refused with "not in this state", the bytes ';' 'a'.
  const Testing::Exchanged refused = Testing::exchange(reg, kFiscalChannel, bytesOf("b20;"));
  ASSERT_TRUE(refused.answered);
  EXPECT_EQ(refused.code, 0x613B);
  EXPECT_EQ(WireCode::of(refused.code).first, ';');
  EXPECT_EQ(WireCode::of(refused.code).second, 'a');
  EXPECT_EQ(state().status.documentType, 1u);
  EXPECT_EQ(state().fiscalStorage.documents.size(), documents);
  EXPECT_EQ(state().receipts.cashInDrawer, 0u);
  EXPECT_EQ(state().documents.printed.size(), printed);
  // Paid in full it closes with the sum the host sent.
  ASSERT_EQ(wire("bD0;0.01;"), ResultCode::kSuccess);
  ASSERT_EQ(wire("b20;"), ResultCode::kSuccess);
  const FnDocument stored = state().fiscalStorage.documents.back();
  EXPECT_EQ(stored.sum, 101u);
  EXPECT_EQ(stored.payments, (std::map<int, uint64_t>{{0, 101}}));
  EXPECT_EQ(state().receipts.cashInDrawer, 101u);
  const std::string printout = printoutOf(state().documents.printed.back());
  EXPECT_NE(printout.find("1 x 1.01 = 1.01"), std::string::npos) << printout;
  EXPECT_NE(printout.find("ИТОГ 1.01"), std::string::npos) << printout;
}

TEST_F(RegisterMoneyTest, NumericFieldsThatAreNotPlainDigitsAreRefused) {
  ASSERT_EQ(wire("b11;0;1;"), ResultCode::kSuccess);
  EXPECT_EQ(wire("bA;"), ResultCode::kInvalidFormat);
  EXPECT_EQ(wire("bA 0;"), ResultCode::kInvalidFormat);
  ASSERT_EQ(wire("bA0;"), ResultCode::kSuccess);
  ASSERT_EQ(wire("bBItem;10;1;10;6;10;4;"), ResultCode::kSuccess);
  struct Case {
    const char* command;
    uint16_t code;
  };
  const Case kCases[] = {
      {"bD1\n;1;1;", ResultCode::kInvalidFormat},  // a payment form with a line feed
      {"bD;1;1;", ResultCode::kInvalidFormat},     // no payment form at all
      {"bD-1;1;", ResultCode::kInvalidFormat},
      {"bD1;1;x;", ResultCode::kInvalidFormat},  // the register's own form number
      {"bD1;1;1;", ResultCode::kSuccess},
      {"bD0;9;", ResultCode::kSuccess},
  };
  for (const Case& c : kCases) EXPECT_EQ(wire(c.command), c.code) << c.command;
  EXPECT_EQ(state().receipts.payments, (std::map<int, uint64_t>{{0, 900}, {1, 100}}));
  // Document types and opening flags too.
  ASSERT_EQ(wire("b20;"), ResultCode::kSuccess);
  for (const char* opening : {"b11 ;0;1;", "b11;0\n;1;", "c1x;"})
    EXPECT_EQ(wire(opening), ResultCode::kInvalidFormat) << opening;
  EXPECT_EQ(state().status.documentType, 0u);
}

TEST_F(RegisterMoneyTest, ItemsPaymentsAndTotalAreJudgedInKopecks) {
  ASSERT_EQ(wire("b11;0;1;"), ResultCode::kSuccess);
  struct Case {
    const char* fields;  // name, price, quantity, sum, tax, tax sum, method
    uint16_t code;
  };
  const Case kCases[] = {
      {"A;1.00;1.0000001;1.00;6;1.00;4;", ResultCode::kInvalidFormat},  // seven places of quantity
      {"A;1.00;1;1,00;6;1.00;4;", ResultCode::kInvalidFormat},
      {"A;1.00;1;1.00;6;0.001;4;", ResultCode::kInvalidFormat},
      {"A;2814749767106.55;2;1.00;6;1.00;4;", 0x6231},  // price x quantity past the register's counters
      {"A;0.125;2;0.25;6;0.25;4;", ResultCode::kInvalidFormat},
      {"A;0.13;2;0.25;6;0.25;4;", ResultCode::kSuccess},  // a sum below price x quantity is the host's discount
  };
  for (const Case& c : kCases) {
    ASSERT_EQ(wire("bA0;"), ResultCode::kSuccess);
    EXPECT_EQ(wire(std::string("bB") + c.fields), c.code) << c.fields;
  }
  EXPECT_EQ(answerOf("13"), "0.25;0.25;0.00;");
  // The total is the items' sum to the kopeck.
  EXPECT_EQ(wire("bC0.26;"), 0x4454);
  EXPECT_EQ(wire("bC0.24;"), 0x4454);
  EXPECT_EQ(wire("bC0.25;"), ResultCode::kSuccess);
  // Card payments cannot exceed the total: change is given in cash only.
  EXPECT_EQ(wire("bD1;0.26;"), 0x6233);
  ASSERT_EQ(wire("bD1;0.20;"), ResultCode::kSuccess);
  EXPECT_EQ(wire("bD1;0.06;"), 0x6233);
  ASSERT_EQ(wire("bD0;1.00;"), ResultCode::kSuccess);
  EXPECT_EQ(answerOf("13"), "0.25;0.00;0.95;");
  ASSERT_EQ(wire("b20;"), ResultCode::kSuccess);
  EXPECT_EQ(state().fiscalStorage.documents.back().payments, (std::map<int, uint64_t>{{0, 5}, {1, 20}}));
  EXPECT_EQ(state().receipts.cashInDrawer, 5u);
}

TEST_F(RegisterMoneyTest, CorrectionWithoutItemsTakesItsTotalFromTheHost) {
  ASSERT_EQ(wire("b112;0;1;"), ResultCode::kSuccess);
  ASSERT_EQ(wire("bC50.00;"), ResultCode::kSuccess);
  EXPECT_EQ(answerOf("13"), "50.00;50.00;0.00;");
  EXPECT_EQ(wire("b20;"), 0x613B);
  ASSERT_EQ(wire("bD0;50;"), ResultCode::kSuccess);
  ASSERT_EQ(wire("b20;"), ResultCode::kSuccess);
  EXPECT_EQ(state().fiscalStorage.documents.back().sum, 5000u);
}

TEST_F(RegisterMoneyTest, DrawerFollowsSalesReturnsAndCashDocumentsAndAnswersItsRegisters) {
  EXPECT_EQ(drawer(0x00), "0.00;");
  ASSERT_EQ(cash(1, "100.5"), ResultCode::kSuccess);
  // A sale of 150.50 paid with 200.00 in cash keeps 150.50.
  ASSERT_EQ(receipt('1', "150.50;1;150.50", "0;200;"), ResultCode::kSuccess);
  EXPECT_EQ(drawer(0x00), "251.00;");
  // A sale return pays out; more than the drawer holds is refused and the
  // receipt stays open for the host to cancel.
  EXPECT_EQ(receipt('2', "251.01;1;251.01", "0;251.01;"), 0x6232);
  EXPECT_EQ(drawer(0x00), "251.00;");
  ASSERT_EQ(receipt('2', "30.50;1;30.50", "0;30.50;"), ResultCode::kSuccess);
  // A purchase pays out, a purchase return brings in, a card payment
  // leaves the drawer alone.
  ASSERT_EQ(receipt('3', "20;1;20", "0;20;"), ResultCode::kSuccess);
  ASSERT_EQ(receipt('4', "5;1;5", "0;5;"), ResultCode::kSuccess);
  ASSERT_EQ(receipt('1', "70;1;70", "1;70;"), ResultCode::kSuccess);
  EXPECT_EQ(drawer(0x00), "205.50;");
  EXPECT_EQ(cash(2, "205.51"), 0x6232);
  ASSERT_EQ(cash(2, "5.5"), ResultCode::kSuccess);
  ASSERT_EQ(cash(1, "0.01"), ResultCode::kSuccess);
  EXPECT_EQ(drawer(0x00), "200.01;");
  EXPECT_EQ(drawer(0x01), "2;");
  EXPECT_EQ(drawer(0x02), "100.51;");
  EXPECT_EQ(drawer(0x03), "1;");
  EXPECT_EQ(drawer(0x04), "5.50;");
  // The shift's closing leaves the drawer as it is.
  ASSERT_EQ(wire("cA0;"), ResultCode::kSuccess);
  ASSERT_EQ(wire("cB0;"), ResultCode::kSuccess);
  EXPECT_EQ(drawer(0x00), "200.01;");
}

}  // namespace
}  // namespace P5Sim
