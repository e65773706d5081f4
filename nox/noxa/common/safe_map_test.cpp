/*
 * Exercises SafeMap through NewSafeMap: first the answers for absent, stored and deleted keys,
 * then four threads that store, load and delete the same keys.
 */
#include "nox/noxa/common/safe_map.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Nox::Common {
namespace {

TEST(SafeMap, AbsentKeysGiveTheEmptyValueAndDeleteIsHarmless) {
  auto map = NewSafeMap<bool>();
  EXPECT_EQ(map->Load("x"), std::make_pair(false, false));
  map->Delete("x");
  map->Store("x", true);
  EXPECT_EQ(map->Load("x"), std::make_pair(true, true));
  map->Delete("x");
  EXPECT_EQ(map->Load("x"), std::make_pair(false, false));
}

TEST(SafeMap, ConcurrentWritersAndReadersSeeWholeValues) {
  auto map = NewSafeMap<std::string>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        const auto key = std::to_string(i % 20);
        // Each thread writes 100 copies of its own letter, so a value mixed from two writes would
        // show.
        map->Store(key, std::string(100, static_cast<char>('a' + t)));
        const auto [value, found] = map->Load(key);
        // Another thread may have deleted the key since the Store.
        if (found) {
          EXPECT_EQ(value, std::string(100, value[0]));
        }
        if (i % 7 == 0) map->Delete(key);
      }
    });
  for (auto& thread : threads) thread.join();
}

}  // namespace
}  // namespace Nox::Common
