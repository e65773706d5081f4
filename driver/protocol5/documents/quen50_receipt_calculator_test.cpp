/*
 * Checks the receipt size estimate byte by byte, first the pure arithmetic of the static helpers
 * and then the calculator against a simulated register. The device tests open an estimate, add
 * items or payments and compare the growth with sums written out part by part, so a failure points
 * to the part that changed. Their expected opening size is computed from the device's own
 * registration values and cashier, not from the calculator. The last test also counts the commands
 * sent, to show when registration values are read and when the kept lengths are used.
 */
#include "driver/protocol5/documents/quen50_receipt_calculator.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/documents/owned_values_test_util.h"
#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using QueryTest::kFiscal;

// Gives each test a started device on the simulated register, with the commands of the start
// already cleared from the log.
class ReceiptCalculatorTest : public QueryTest::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    start(QueryTest::kSomeRealModel);
    layer.clearCommands();
  }
  // Asks the device each time, so the expected sizes do not depend on the lengths the calculator
  // keeps. These calls may send commands of their own, which matters to tests that count them.
  int registrationLength(unsigned tag) { return device->getRegistrationParam(tag)->asArray(nullptr, 0); }
  // The fixed part of a receipt opened without tags: the six registration
  // values and the cashier.
  int fixedPart() {
    // Mirrors openReceipt for a request without tags. A cashier's vatin has no term here, so the
    // result fits only a cashier registered without one.
    const auto& cashier = device->registeredCashier();
    return 9 + registrationLength(1048) + 4 + registrationLength(1018) + 38 + registrationLength(1037) + 4 +
           registrationLength(1036) + 4 + registrationLength(1009) + 76 + 4 + registrationLength(1187) +
           (cashier.name.empty() ? 0 : static_cast<int>(cashier.name.size()) + 4);
  }
  using Item = Testing::OwnedValues;
  // "a" at 1.00 × 1 with the tax type given (-1: none).
  static Item plainItem(int taxType) {
    // Price and sum are both 100 hundredths here, one byte each, so any larger value set by a test
    // shows up as extra bytes.
    Item item;
    item.text(LIBPLIX_PARAM_COMMODITY_NAME, L"a").number(LIBPLIX_PARAM_PRICE, 1).number(LIBPLIX_PARAM_QUANTITY, 1);
    if (taxType >= 0) item.integer(LIBPLIX_PARAM_TAX_TYPE, static_cast<uint32_t>(taxType));
    return item;
  }
  // What one item adds to the estimate.
  int added(Quen50ReceiptCalculator& calculator, const Item& item) {
    // Taking the difference keeps the fixed part and earlier items out of the comparison. The item
    // stays counted, so the order of calls within a test matters.
    const int before = calculator.currentSize();
    calculator.registration(item.list);
    return calculator.currentSize() - before;
  }
};

TEST(ReceiptCalculatorSizes, VlnSizeAndPercentAtTheirEdges) {
  // The pairs sit on both sides of a byte boundary: 255 still fits one byte and 256 needs two. The
  // last value fills all 64 bits and gives 8.
  const std::pair<uint64_t, int> vln[] = {
      {0, 0}, {1, 1}, {255, 1}, {256, 2}, {65535, 2}, {65536, 3}, {(1ull << 48) - 1, 6}, {~0ull, 8}};
  for (const auto& [value, bytes] : vln) EXPECT_EQ(Quen50ReceiptCalculator::vlnSize(value), bytes) << value;
  // 307 bytes are just under one percent and are raised from 0 to 1, while 308 reach 1 by
  // themselves. 30719 shows the rounding down right below the limit.
  const std::pair<int, int> percent[] = {{0, 1}, {307, 1}, {308, 1}, {615, 2}, {30719, 99}, {30720, 100}};
  for (const auto& [size, expected] : percent) EXPECT_EQ(Quen50ReceiptCalculator::percentOf(size), expected) << size;
}

TEST_F(ReceiptCalculatorTest, OpeningCountsTheRegistrationCashierAndReceiptTags) {
  device->doOperatorLogin(L"Иванов", L"", true);
  Quen50ReceiptCalculator calculator(device.get());
  Item plain;
  calculator.openReceipt(plain.list);
  EXPECT_EQ(calculator.currentSize(), fixedPart());

  Item tagged;
  tagged.text(1187, L"shop.example").text(1008, L"a@b.c").text(1192, L"XY").bytes(1256, std::vector<uint8_t>{1, 2, 3});
  tagged.integer(1125, 1);
  calculator.openReceipt(tagged.list);
  // fixedPart already holds the registered site with its header, so only the difference to the 12
  // characters of the new one is added.
  const int site = 12 - registrationLength(1187);
  EXPECT_EQ(calculator.currentSize(), fixedPart() + site + (5 + 4) + (2 + 4) + (3 + 4) + 5);
}

TEST_F(ReceiptCalculatorTest, TaxRecordsCountOncePerTypeAndCompoundTypesShareAHeader) {
  Quen50ReceiptCalculator calculator(device.get());
  calculator.openReceipt(Item().list);
  // Name 1+4, price and sum 1+4 each, and the fixed 10 and 17.
  const int itemPart = 42;
  // The order of these items is part of the test: a type costs its bytes the first time and
  // nothing when repeated, and only the first compound type brings the 4 shared bytes.
  EXPECT_EQ(added(calculator, plainItem(LIBPLIX_TAX_VAT20)), itemPart + 7);
  EXPECT_EQ(added(calculator, plainItem(LIBPLIX_TAX_VAT20)), itemPart);
  EXPECT_EQ(added(calculator, plainItem(LIBPLIX_TAX_VAT22)), itemPart + 16 + 4);
  EXPECT_EQ(added(calculator, plainItem(LIBPLIX_TAX_VAT5)), itemPart + 16);
  EXPECT_EQ(added(calculator, plainItem(-1)), itemPart + 7);  // no type counts as LIBPLIX_TAX_NO
  EXPECT_EQ(added(calculator, plainItem(LIBPLIX_TAX_NO)), itemPart);

  // A new receipt forgets the counted types.
  calculator.openReceipt(Item().list);
  // The second opening starts from the fixed part alone, so nothing of the six items before it is
  // left in the size.
  EXPECT_EQ(calculator.currentSize(), fixedPart());
  EXPECT_EQ(added(calculator, plainItem(LIBPLIX_TAX_VAT20)), itemPart + 7);
  EXPECT_EQ(added(calculator, plainItem(LIBPLIX_TAX_VAT5)), itemPart + 16 + 4);
}

TEST_F(ReceiptCalculatorTest, ItemPartsByTheirValues) {
  Quen50ReceiptCalculator calculator(device.get());
  calculator.openReceipt(Item().list);
  // Spends the 7 bytes of the tax type up front, so that the cases below see only the 42 bytes of
  // a plain item and their own extra.
  calculator.registration(plainItem(LIBPLIX_TAX_NO).list);  // the tax record is counted
  const int base = 42;
  struct Case {
    const char* name;
    std::function<void(Item&)> extras;
    int extra;
  };
  // In the first case price and sum both become 30000 hundredths and grow by one byte each, giving
  // 2. In the second only the sum grows, to 300 hundredths, giving 1.
  const Case cases[] = {
      // 300.00 needs two bytes; a sum of 0.5 is no sum: price × quantity.
      {"sum below one", [](Item& i) { i.number(LIBPLIX_PARAM_PRICE, 300).number(LIBPLIX_PARAM_POSITION_SUM, 0.5); }, 2},
      {"sum given", [](Item& i) { i.number(LIBPLIX_PARAM_POSITION_SUM, 3); }, 1},
      {"unit", [](Item& i) { i.integer(2108, 0); }, 5},
      {"product codes", [](Item& i) { i.text(LIBPLIX_PARAM_PRODUCT_CODE, L"123").text(1301, L"45"); },
       4 + (3 + 4) + (2 + 4)},
      {"optional tags", [](Item& i) { i.integer(1222, 1).text(1191, L"ab").number(1229, 3); }, 5 + 6 + 6},
  };
  for (const Case& c : cases) {
    Item item = plainItem(LIBPLIX_TAX_NO);
    c.extras(item);
    EXPECT_EQ(added(calculator, item), base + c.extra) << c.name;
  }

  // The first marking code of the receipt carries the storage's own header.
  Item marked = plainItem(LIBPLIX_TAX_NO);
  // The item also carries 2108, yet no 5 bytes for a unit appear in the expected sizes, because a
  // marking code takes that branch's place.
  marked.bytes(LIBPLIX_PARAM_MARKING_CODE, std::vector<uint8_t>(30, '0')).integer(2108, 0);
  EXPECT_EQ(added(calculator, marked), base + 23 + 5 + 30 + 4);
  EXPECT_EQ(added(calculator, marked), base + 23 + 30 + 4);
  marked.text(LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY, L"1/2");
  // The fraction "1/2" adds 4 + 3 + 4 + 10 = 21 bytes to a repeated mark.
  EXPECT_EQ(added(calculator, marked), base + 23 + (4 + 3 + 4 + 10) + 30 + 4);
}

TEST_F(ReceiptCalculatorTest, PaymentDetailsCountTheEnclosingRecordOnce) {
  Quen50ReceiptCalculator calculator(device.get());
  calculator.openReceipt(Item().list);
  Item details;
  details.number(LIBPLIX_PARAM_PAYMENT_SUM, 300).text(LIBPLIX_PARAM_ELECTRONICALLY_ID, L"77");
  int before = calculator.currentSize();
  calculator.payment(details.list);
  // In order: the enclosing record, the details record, the sum of 30000 hundredths, the fixed 5
  // bytes and the id "77".
  EXPECT_EQ(calculator.currentSize() - before, 4 + 4 + (2 + 4) + 5 + (2 + 4));
  before = calculator.currentSize();
  // An empty record still costs its fixed 4 + 5 bytes, but the enclosing record is not counted a
  // second time.
  calculator.payment(Item().list);
  EXPECT_EQ(calculator.currentSize() - before, 4 + 5);
}

TEST_F(ReceiptCalculatorTest, FailedRegistrationReadKeepsNoLengthsAndIsReadAgain) {
  Quen50ReceiptCalculator calculator(device.get());
  // The second value of the six is read with "31": it fails once.
  layer.refuse(kFiscal, "31", P5Sim::WireCode::of(0x3132), P5Sim::Times::once());
  EXPECT_NE(QueryTest::errorOf([&] { calculator.openReceipt(Item().list); }), 0);
  // Drops the commands of the failed attempt, so the count below covers the second opening alone.
  layer.clearCommands();
  calculator.openReceipt(Item().list);
  EXPECT_EQ(sent("31"), 1u);  // read again, not taken from a half-filled set
  EXPECT_EQ(calculator.currentSize(), fixedPart());
  // Once all six are known the register is not asked again.
  layer.clearCommands();
  // The log is cleared after fixedPart, whose own reads would otherwise be counted as the
  // calculator's.
  calculator.openReceipt(Item().list);
  EXPECT_EQ(layer.codes(kFiscal).size(), 0u);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
