/*
 * Tests the list's lookups and, above all, who destroys its values: removal and views must leave
 * them alive, while reset() and assignment delete the old ones. Tracked records each living
 * instance in a static set, so a test can ask whether a value still exists without touching its
 * memory. That set is shared by all tests, so each must free what it creates.
 */
#include "driver/params/properties.h"

#include <set>

#include <gtest/gtest.h>

#include "driver/params/array_property.h"

namespace Plix10::Utils {
namespace {

// Counts live instances, so a test sees which values a list destroyed.
class Tracked : public IntegerProperty {
 public:
  Tracked(int32_t id, uint32_t value) : IntegerProperty(id, value) { live().insert(this); }
  ~Tracked() override { live().erase(this); }
  static std::set<const Tracked*>& live() {
    static std::set<const Tracked*> instances;
    return instances;
  }
};

class PropertiesTest : public ::testing::Test {
 protected:
  // The list's destructor deletes nothing, so without this call the values left by a test would
  // leak and stay in the live set.
  void TearDown() override { list.reset(); }
  Properties list;
};

TEST_F(PropertiesTest, LookupsReturnTheFirstMatch) {
  list.append(std::make_unique<IntegerProperty>(1008, 1));
  list.append(std::make_unique<IntegerProperty>(65536, 2));
  list.append(std::make_unique<IntegerProperty>(65536, 3));
  EXPECT_EQ(list.get(65536)->asInteger(), 2u);
  EXPECT_EQ(list.getIdx(65536), 1);
  EXPECT_TRUE(list.isExists(1008));
  EXPECT_EQ(list.get(42), nullptr);
  EXPECT_EQ(list.getIdx(42), -1);
  EXPECT_FALSE(list.isExists(42));
}

TEST_F(PropertiesTest, RemoveAllKeepsOrderAndDestroysNothing) {
  auto* a = new Tracked(5, 1);
  auto* b = new Tracked(7, 2);
  auto* c = new Tracked(5, 3);
  auto* d = new Tracked(8, 4);
  auto* e = new Tracked(5, 5);
  // Pushes the raw pointers directly; the list owns them from here, just as after append().
  for (Property* p : std::initializer_list<Property*>{a, b, c, d, e}) list.values.push_back(p);
  list.removeAll(99);
  EXPECT_EQ(list.size(), 5u);
  list.removeAll(5);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.values[0], b);
  EXPECT_EQ(list.values[1], d);
  EXPECT_EQ(Tracked::live().count(a) + Tracked::live().count(c) + Tracked::live().count(e), 3u);
  // removeAll() took these three out of the list, so the reset() in TearDown reaches only b and d.
  delete a;
  delete c;
  delete e;
}

TEST_F(PropertiesTest, ResetDestroysEveryValue) {
  Properties empty;
  empty.reset();
  EXPECT_TRUE(empty.empty());
  auto* a = new Tracked(1, 1);
  list.values.push_back(a);
  list.reset();
  // The pointer is dangling by now and serves only as a search key; it is not dereferenced.
  EXPECT_EQ(Tracked::live().count(a), 0u);
  EXPECT_FALSE(list.isExists(1));
}

TEST_F(PropertiesTest, ViewNarrowedLeavesTheSourceWhole) {
  list.append(std::make_unique<Tracked>(1, 1));
  list.append(std::make_unique<Tracked>(2, 2));
  {
    Properties view(list);
    EXPECT_EQ(view.values, list.values);
    view.removeAll(1);
    EXPECT_EQ(view.size(), 1u);
  }  // the view goes without touching the values
  EXPECT_EQ(list.size(), 2u);
  // An exact total, which holds only if earlier tests left no Tracked value behind.
  EXPECT_EQ(Tracked::live().size(), 2u);
}

TEST_F(PropertiesTest, AssignmentCopiesDeeply) {
  auto* old1 = new Tracked(9, 9);
  auto* old2 = new Tracked(10, 10);
  list.values = {old1, old2};
  Properties source;
  // Printable is false and user is true, so a copy that swapped the two flags would fail the
  // checks below.
  source.append(std::make_unique<IntegerProperty>(65536, 5, false, true));
  source.append(std::make_unique<StringProperty>(65537, L"текст"));
  const uint8_t bytes[] = {1, 2};
  source.append(std::make_unique<VLNProperty>(65538, bytes, 2));
  list = source;
  EXPECT_EQ(Tracked::live().count(old1) + Tracked::live().count(old2), 0u);
  ASSERT_EQ(list.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Different addresses with equal contents: the values were copied, not shared.
    EXPECT_NE(list.values[i], source.values[i]);
    EXPECT_EQ(list.values[i]->id(), source.values[i]->id());
    EXPECT_EQ(list.values[i]->type(), source.values[i]->type());
    EXPECT_EQ(list.values[i]->subType(), source.values[i]->subType());
    EXPECT_EQ(list.values[i]->isPrintable(), source.values[i]->isPrintable());
    EXPECT_EQ(list.values[i]->isUser(), source.values[i]->isUser());
    EXPECT_EQ(list.values[i]->asString(), source.values[i]->asString());
  }
  source.reset();  // the copies stand on their own
  EXPECT_EQ(list.get(65537)->asString(), L"текст");
}

TEST_F(PropertiesTest, AssigningItselfOrItsViewKeepsTheValues) {
  list.append(std::make_unique<StringProperty>(1, L"a"));
  list.append(std::make_unique<StringProperty>(2, L"b"));
  Properties& same = list;
  // If the old values were deleted before copying, this would read freed memory.
  list = same;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.values[1]->asString(), L"b");
  Properties view(list);
  // The view holds the same pointers as the list, so the assignment deletes the values the view
  // points to. It must not be read afterwards; its destructor drops only the pointers.
  list = view;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.values[0]->asString(), L"a");
}

TEST_F(PropertiesTest, SortByAscendingId) {
  // The ids are all different because sort() promises no order among equal ones.
  for (int32_t id : {65600, 1008, 65536}) list.append(std::make_unique<IntegerProperty>(id, 0));
  list.sort();
  EXPECT_EQ(list.values[0]->id(), 1008);
  EXPECT_EQ(list.values[1]->id(), 65536);
  EXPECT_EQ(list.values[2]->id(), 65600);
}

}  // namespace
}  // namespace Plix10::Utils
