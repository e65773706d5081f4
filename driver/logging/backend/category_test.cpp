#include "driver/logging/backend/category.h"

#include <gtest/gtest.h>

#include "driver/logging/backend/priority.h"

namespace Plix10::LogBackend {
namespace {

// The logger drops a line above the bound without a lock: no chain may ever
// answer more than it, whatever priorities and parents are set.
TEST(CategoryTest, TheLoosestPriorityBoundsEveryChain) {
  const auto everyChainBounded = [] {
    for (const Category* category : Category::getCurrentCategories())
      EXPECT_LE(category->getChainedPriority(), Category::loosestPriority()) << category->getName();
  };
  everyChainBounded();

  Category& verbose = Category::getInstance("bound.verbose");
  verbose.setPriority(Priority::DEBUG);
  EXPECT_GE(Category::loosestPriority(), Priority::DEBUG);

  // A category that passes its priority on to a parent adds nothing (a
  // bound already at NOTSET, the loosest there is, stays there too).
  const int before = Category::loosestPriority();
  Category& inheriting = Category::getInstance("bound.inheriting");
  EXPECT_EQ(Category::loosestPriority(), before);

  // Without a parent its own NOTSET is what its chain answers.
  inheriting.setParent(nullptr);
  EXPECT_EQ(inheriting.getChainedPriority(), Priority::NOTSET);
  everyChainBounded();
  inheriting.setParent(&Category::getRoot());
  verbose.setPriority(Priority::NOTSET);
}

}  // namespace
}  // namespace Plix10::LogBackend
