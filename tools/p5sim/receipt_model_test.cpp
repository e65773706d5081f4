#include "tools/p5sim/receipt_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/receipt_printout.h"
#include "tools/p5sim/register_model.h"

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
    const uint16_t code = model.answer(kFiscalChannel, receiptCommand("Q2", {bytesOf("1003"), cashRecord(tag, sum)}))->code;
    if (code == ResultCode::kSuccess) send("b2", {"0"});
    else send("a1");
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
  EXPECT_EQ(moneyText(5), "0.05");
  EXPECT_EQ(moneyText(12345), "123.45");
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

}  // namespace
}  // namespace P5Sim
