/*
 * Pins down the tag table as a whole, by range, counts and repeatable tags, and then looks up
 * single tags, known and unknown.
 */
#include "driver/frame/tag_info.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace Plix10::FiscalPrinter {
namespace {

TEST(TagInfo, TableShape) {
  const auto tags = tagTable();
  std::set<int> seen;
  std::set<int> repeatable;
  int perType[11] = {};
  for (const TagInfo& row : tags) {
    EXPECT_TRUE(seen.insert(row.tag).second) << row.tag;
    EXPECT_GE(row.tag, 1001);
    EXPECT_LE(row.tag, 2116);
    EXPECT_NE(std::wstring(row.name), L"") << row.tag;
    // ASSERT, because the type indexes the 11 counters below.
    ASSERT_GE(row.type, 0);
    ASSERT_LE(row.type, 10);
    ++perType[row.type];
    if (row.repeatable) repeatable.insert(row.tag);
  }
  EXPECT_EQ(seen.size(), tags.size());
  EXPECT_EQ(tags.front().tag, 1001);
  EXPECT_EQ(tags.back().tag, 2116);
  EXPECT_EQ(repeatable, (std::set<int>{1059, 1073, 1074, 1075, 1119, 1171, 1235, 1260, 1261}));
  // Indexed by type code. The counts add up to 226 rows, so adding a tag or changing its type
  // means updating them.
  const int expectedPerType[11] = {29, 77, 8, 1, 10, 26, 39, 1, 16, 5, 14};
  int total = 0;
  for (int type = 0; type <= 10; ++type) {
    EXPECT_EQ(perType[type], expectedPerType[type]) << type;
    total += perType[type];
  }
  EXPECT_EQ(static_cast<size_t>(total), tags.size());
}

TEST(TagInfo, Lookup) {
  const TagInfo& phone = tagInfo(1008);
  EXPECT_EQ(phone.tag, 1008);
  EXPECT_EQ(std::wstring(phone.name), L"Телефон или электронный адрес покупателя");
  EXPECT_EQ(phone.type, TagTypeString);
  EXPECT_FALSE(phone.repeatable);

  const TagInfo& item = tagInfo(1059);
  EXPECT_EQ(item.type, TagTypeSTLV);
  EXPECT_TRUE(item.isComplex());
  EXPECT_TRUE(item.repeatable);

  EXPECT_EQ(tagInfo(1023).type, TagTypeFVLN);
  EXPECT_EQ(tagInfo(1213).type, TagTypeUInt16);
  EXPECT_EQ(std::wstring(tagInfo(2116).name), L"Вид операции");
  EXPECT_EQ(std::wstring(tagInfo(1215).name),
            L"Сумма по чеку (БСО) предоплатой (зачетом аванса и (или) предыдущих платежей)");
}

TEST(TagInfo, UnknownNumbersGiveTheDefaultRow) {
  // Covers the numbers just outside both ends, 1000 and 2117, and 1003, which lies inside the
  // range but has no row. The search takes a different path for each.
  for (int tag : {1000, 9999, 0, -1, -5, 1003, 2117, 1002 + 10000}) {
    const TagInfo& row = tagInfo(tag);
    EXPECT_EQ(row.tag, -1) << tag;
    EXPECT_EQ(std::wstring(row.name), L"") << tag;
    EXPECT_EQ(row.type, TagTypeArray) << tag;
    EXPECT_FALSE(row.isComplex()) << tag;
    EXPECT_FALSE(row.repeatable) << tag;
  }
  // Compares addresses: the lookup returns the shared default row itself, not an equal copy.
  EXPECT_EQ(&tagInfo(1000), &defaultTagInfo());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
