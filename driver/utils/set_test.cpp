/*
 * Checks that Set keeps order and duplicates, holds its own copies of the elements and rejects
 * indexes outside the list.
 */
#include "driver/utils/set.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/cmd_buf_test_bytes.h"

namespace Plix10::Utils {
namespace {

TEST(SetTest, KeepsInsertionOrderAndDuplicates) {
  Set<int> rates{9600, 115200};
  // push_back returns the Set itself, so the chained << appends the second 9600 to the same list.
  rates.push_back(4800) << 9600;
  ASSERT_EQ(rates.size(), 4u);
  EXPECT_EQ(rates.values(), (std::vector<int>{9600, 115200, 4800, 9600}));
  EXPECT_TRUE(rates.contains(4800));
  EXPECT_FALSE(rates.contains(57600));
  EXPECT_EQ(rates.indexOf(9600), 0);
  EXPECT_EQ(rates.indexOf(57600), -1);
  rates.clear();
  EXPECT_TRUE(rates.empty());
}

TEST(SetTest, HoldsCommandFieldsAsCopies) {
  CmdBuf field = TestBytes::bytes("31 32");
  Set<CmdBuf> fields;
  fields.push_back(field).push_back(CmdBuf());
  // Changes the original after it was stored; fields[0] must still hold two bytes.
  field.push_back(0x33);
  EXPECT_BYTES(fields[0], "31 32");
  EXPECT_TRUE(fields.back().empty());
  Set<CmdBuf> copy = fields;
  copy[0][0] = 0x39;
  EXPECT_BYTES(fields.front(), "31 32");
  EXPECT_TRUE(copy != fields);
}

TEST(SetTest, IndexOutsideTheListThrowsInsteadOfReadingPastIt) {
  Set<char> empty;
  EXPECT_THROW((void)empty[0], std::out_of_range);
  // On an empty list size() - 1 wraps to the largest size_t, which at() rejects.
  EXPECT_THROW((void)empty.back(), std::out_of_range);
  const Set<char> one{'a'};
  EXPECT_THROW((void)one[1], std::out_of_range);
}

}  // namespace
}  // namespace Plix10::Utils
