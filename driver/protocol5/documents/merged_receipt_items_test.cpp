/*
 * Builds receipt items from small property lists, merges them and checks the count, the totals and
 * the properties that remain. The fixture holds one list of items and one table of checked codes,
 * which the items consult when they are constructed. Tests with several scenarios swap the list
 * for an empty one and keep the table, so codes checked earlier stay known.
 */
#include "driver/protocol5/documents/merged_receipt_items.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/documents/owned_values_test_util.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using Values = Testing::OwnedValues;

class MergedItemsTest : public ::testing::Test {
 protected:
  // Milk at 10.00: quantity and sum as given, a marking code when given.
  void add(double quantity, double sum, const std::string& code = "", const std::wstring& name = L"Молоко") {
    Values in;
    in.text(LIBPLIX_PARAM_COMMODITY_NAME, name).number(LIBPLIX_PARAM_PRICE, 10);
    in.number(LIBPLIX_PARAM_QUANTITY, quantity).number(LIBPLIX_PARAM_POSITION_SUM, sum);
    in.integer(LIBPLIX_PARAM_REGISTRATION_POSITION_FORM, LIBPLIX_RPF_ONLY_PRINT);
    // The status is part of the key while the code is not; a fixed status lets items with
    // different codes merge.
    if (!code.empty()) in.bytes(LIBPLIX_PARAM_MARKING_CODE, code).integer(LIBPLIX_PARAM_MARKING_CODE_STATUS, 1);
    addList(in);
  }
  // The item copies both lists, so the caller's values may be freed afterwards and one list can
  // serve several items.
  void addList(const Values& in, const Values& user = Values()) {
    items.add(std::make_unique<ReceiptItem>(in.list, user.list, table));
  }
  // Has to run before the item is added: the constructor reads the check result once, and a later
  // entry would not change the item's form.
  void check(const std::string& code, int result) {
    MarkingCode record;
    record.code = Utils::CmdBuf::fromString(code);
    table.append(record);
    table.accept(result);
  }
  // Gives -1 for a missing property, to tell it from a stored 0 such as the tax sum after a merge.
  // The index must be valid.
  double valueOf(int index, int id) {
    const Utils::Property* value = items.get(index)->getIn().get(id);
    return value ? value->asDouble() : -1;
  }

  // Declared before the items so that it is destroyed after them, as each item holds a reference
  // to it.
  MarkingTable table;
  ReceiptItems items;
};

TEST_F(MergedItemsTest, EqualUnmarkedItemsAddUpAndSumsAreNotPartOfTheirKey) {
  add(1, 10);
  add(1, 10);
  add(1, 9.5);  // a different sum does not keep an unmarked item apart
  items.merge(true);
  ASSERT_EQ(items.count(), 1);
  EXPECT_TRUE(items.get(0)->isMerge());
  EXPECT_DOUBLE_EQ(valueOf(0, LIBPLIX_PARAM_QUANTITY), 3);
  // The sums run 10 + 10 + 9.5.
  EXPECT_DOUBLE_EQ(valueOf(0, LIBPLIX_PARAM_POSITION_SUM), 29.5);
}

TEST_F(MergedItemsTest, WhatKeepsItemsApart) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> items;  // quantity, code
    bool all;
    int count;
  };
  const Case cases[] = {
      {"fractional quantity", {{1.5, ""}, {1.5, ""}}, true, 2},
      {"whole quantities merge", {{2, ""}, {3, ""}}, true, 1},
      {"marked only: unmarked stay apart", {{1, ""}, {1, ""}}, false, 2},
      {"marked only: marked merge", {{1, "A"}, {1, "B"}}, false, 1},
      {"marked and unmarked", {{1, "A"}, {1, ""}}, true, 2},
  };
  for (const Case& c : cases) {
    ReceiptItems fresh;
    // The previous case's items move into fresh and are destroyed at the end of the round.
    std::swap(items, fresh);
    // The sum follows the quantity, so the plain items 2 and 3 carry 20 and 30 and still merge,
    // while marked A and B both carry 10, as their key demands.
    for (const auto& [quantity, code] : c.items) add(quantity, 10 * quantity, code);
    items.merge(c.all);
    EXPECT_EQ(items.count(), c.count) << c.name;
  }
}

TEST_F(MergedItemsTest, MarkedItemsKeepTheirSumsInTheKeyAndFractionsNeverMerge) {
  add(1, 10, "A");
  // Only the sum, 11 against 10, separates these two, since the codes do not enter the key.
  add(1, 11, "B");
  items.merge(true);
  EXPECT_EQ(items.count(), 2);

  ReceiptItems fresh;
  std::swap(items, fresh);
  // Both items are identical, with the same code and a whole quantity of 1, so the fractional
  // property alone keeps them apart.
  for (int i = 0; i < 2; ++i) {
    Values in;
    in.text(LIBPLIX_PARAM_COMMODITY_NAME, L"a").number(LIBPLIX_PARAM_PRICE, 10).number(LIBPLIX_PARAM_QUANTITY, 1);
    in.bytes(LIBPLIX_PARAM_MARKING_CODE, "A").text(LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY, L"1/2");
    addList(in);
  }
  EXPECT_FALSE(items.get(0)->isMergeable());
  items.merge(true);
  EXPECT_EQ(items.count(), 2);
}

TEST_F(MergedItemsTest, LaterEqualItemsFoldIntoTheFirstInOrder) {
  add(1, 10, "", L"A");
  add(1, 10, "", L"B");
  add(2, 20, "", L"A");
  add(1, 10, "", L"B");
  add(1, 10, "", L"C");
  // A B A B C becomes A B B C here, with A at 1 + 2 = 3; the full merge then folds the second B
  // and leaves C untouched.
  EXPECT_EQ(items.mergeItems(0), 4);
  items.merge(true);
  ASSERT_EQ(items.count(), 3);
  EXPECT_EQ(items.get(0)->getIn().get(LIBPLIX_PARAM_COMMODITY_NAME)->asString(), L"A");
  EXPECT_DOUBLE_EQ(valueOf(0, LIBPLIX_PARAM_QUANTITY), 3);
  EXPECT_EQ(items.get(1)->getIn().get(LIBPLIX_PARAM_COMMODITY_NAME)->asString(), L"B");
  EXPECT_DOUBLE_EQ(valueOf(1, LIBPLIX_PARAM_QUANTITY), 2);
  EXPECT_FALSE(items.get(2)->isMerge());
  EXPECT_EQ(items.get(3), nullptr);
}

TEST_F(MergedItemsTest, PrintFormOfTheCheckResult) {
  // The values sit on both sides of the special ones: 16 and 18 around 17, and 31 against 32,
  // where the form drops to 0.
  const std::pair<int32_t, int> forms[] = {{15, 1}, {1, 2},  {5, 2},  {7, 2},  {17, 2}, {2, 3},  {16, 3},
                                           {0, 3},  {-1, 3}, {18, 3}, {31, 3}, {32, 0}, {255, 0}};
  for (const auto& [result, form] : forms) EXPECT_EQ(ReceiptItem::calcMarkingPrintForm(result), form) << result;
}

TEST_F(MergedItemsTest, MergedCodesWithDifferentFormsPrintAsAPlainItem) {
  check("A", 15);
  check("B", 1);
  check("C", 15);
  // The literal is split because a hex escape takes in every hex digit that follows, so the letter
  // A would become part of it.
  add(1, 10,
      "\x1D"
      "A");  // the table keys the code without its group separator
  add(1, 10, "B");
  add(1, 10, "C");
  EXPECT_EQ(items.get(0)->printForm(), 1);
  // A has form 1 and takes in B of form 2, which sets the form to 0; C of form 1 leaves it there,
  // so the marking data is dropped.
  items.merge(true);
  ASSERT_EQ(items.count(), 1);
  const Utils::Properties& in = items.get(0)->getIn();
  EXPECT_FALSE(in.isExists(LIBPLIX_PARAM_MARKING_CODE));
  EXPECT_FALSE(in.isExists(LIBPLIX_PARAM_MARKING_CODE_STATUS));
  EXPECT_TRUE(in.isExists(LIBPLIX_PARAM_COMMODITY_NAME));

  // Equal forms keep the marking data; so does an item that merged nothing.
  ReceiptItems fresh;
  std::swap(items, fresh);
  add(1, 10, "A");
  add(1, 10, "C");
  // The sum of 12 keeps this item apart from the others, and its own form of 1 keeps its marking
  // data.
  add(1, 12, "C");
  items.merge(true);
  ASSERT_EQ(items.count(), 2);
  EXPECT_TRUE(items.get(0)->isMerge());
  EXPECT_EQ(items.get(0)->printForm(), 1);
  EXPECT_TRUE(items.get(0)->getIn().isExists(LIBPLIX_PARAM_MARKING_CODE));
  EXPECT_FALSE(items.get(1)->isMerge());
  EXPECT_TRUE(items.get(1)->getIn().isExists(LIBPLIX_PARAM_MARKING_CODE));
}

TEST_F(MergedItemsTest, DiscountsAddAndTaxSumsAreLeftToTheRegister) {
  Values first;
  first.text(LIBPLIX_PARAM_COMMODITY_NAME, L"a").number(LIBPLIX_PARAM_PRICE, 10).number(LIBPLIX_PARAM_QUANTITY, 1);
  first.number(LIBPLIX_PARAM_TAX_SUM, 1.67);
  Values second;
  second.text(LIBPLIX_PARAM_COMMODITY_NAME, L"a").number(LIBPLIX_PARAM_PRICE, 10).number(LIBPLIX_PARAM_QUANTITY, 1);
  second.number(LIBPLIX_PARAM_TAX_SUM, 1.67).text(LIBPLIX_PARAM_INFO_DISCOUNT_SUM, L"2.5");
  Values third;
  third.text(LIBPLIX_PARAM_COMMODITY_NAME, L"a").number(LIBPLIX_PARAM_PRICE, 10).number(LIBPLIX_PARAM_QUANTITY, 1);
  // The third item has no tax sum and still merges, as that sum is outside an unmarked item's key.
  // Discounts given as text add up as numbers: 0 + 2.5 + 1 = 3.5.
  third.text(LIBPLIX_PARAM_INFO_DISCOUNT_SUM, L"1");
  addList(first);
  addList(second);
  addList(third);
  items.merge(true);
  ASSERT_EQ(items.count(), 1);
  EXPECT_DOUBLE_EQ(valueOf(0, LIBPLIX_PARAM_TAX_SUM), 0);
  EXPECT_DOUBLE_EQ(valueOf(0, LIBPLIX_PARAM_INFO_DISCOUNT_SUM), 3.5);
}

TEST_F(MergedItemsTest, UserAttributesArePartOfTheKey) {
  Values in;
  in.text(LIBPLIX_PARAM_COMMODITY_NAME, L"a").number(LIBPLIX_PARAM_PRICE, 10).number(LIBPLIX_PARAM_QUANTITY, 1);
  Values userA;
  userA.text(1, L"x");
  Values userB;
  userB.text(1, L"y");
  addList(in, userA);
  addList(in, userB);
  // Matches the first item again, so x, y, x leaves two positions: the first and third fold
  // together, the second stays.
  addList(in, userA);
  // An MD5 digest of 16 bytes written in hex takes 32 characters.
  EXPECT_EQ(items.get(0)->hash().size(), 32u);
  items.merge(true);
  EXPECT_EQ(items.count(), 2);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
