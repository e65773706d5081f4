#include "driver/utils/engine_pool.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include <duktape.h>
#include <gtest/gtest.h>

namespace Plix10::Utils {
namespace {

// Chunks handed out and back, to see that a pool keeps none.
struct ChunkCount {
  static inline int taken = 0;
  static inline int given = 0;
  static inline bool refuse = false;
  static void* take(size_t size) {
    if (refuse) return nullptr;
    ++taken;
    return std::malloc(size);
  }
  static void give(void* chunk) {
    ++given;
    std::free(chunk);
  }
  ChunkCount() { taken = given = 0, refuse = false; }
  EnginePool::ChunkSource source() const { return {take, give}; }
};

void fill(void* block, size_t size, unsigned seed) {
  auto* bytes = static_cast<unsigned char*>(block);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i * 7);
}

bool holds(const void* block, size_t size, unsigned seed) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < size; ++i)
    if (bytes[i] != static_cast<unsigned char>(seed + i * 7)) return false;
  return true;
}

// The engine's realloc: null allocates, size 0 frees, a block keeps its place
// while its class holds the new size and moves with its bytes otherwise, in
// the pool and between the pool and malloc.
TEST(EnginePoolTest, ReallocateKeepsTheEnginesContract) {
  constexpr size_t kNone = SIZE_MAX;  // start from a null pointer
  // Large to large is the C library's realloc: it moves or not.
  enum Outcome { Null, Same, Moved, Kept };
  struct Case {
    size_t from;
    size_t to;
    Outcome want;
  };
  const Case kCases[] = {
      {kNone, 0, Null},   {kNone, 1, Moved},  {kNone, 5000, Moved}, {24, 0, Null},       {5000, 0, Null},
      {24, 24, Same},     {24, 9, Same},      {8, 1, Same},         {24, 25, Moved},     {40, 24, Moved},
      {500, 16, Moved},   {1016, 1010, Same}, {1016, 1017, Moved},  {1017, 1016, Moved}, {5000, 9000, Kept},
      {9000, 5000, Kept}, {5000, 100, Moved}, {100, 70000, Moved},  {0, 8, Same},        {0, 9, Moved},
  };
  EnginePool pool;
  for (const auto& c : kCases) {
    void* block = nullptr;
    if (c.from != kNone) {
      block = pool.allocate(c.from);
      ASSERT_NE(block, nullptr);
      fill(block, c.from, 3);
    }
    void* result = pool.reallocate(block, c.to);
    const std::string label = std::to_string(c.from) + " -> " + std::to_string(c.to);
    switch (c.want) {
      case Null:
        EXPECT_EQ(result, nullptr) << label;
        break;
      case Same:
        EXPECT_EQ(result, block) << label;
        break;
      case Moved:
        ASSERT_NE(result, nullptr) << label;
        if (block) {
          EXPECT_NE(result, block) << label;
        }
        break;
      case Kept:
        EXPECT_NE(result, nullptr) << label;
        break;
    }
    if (result) {
      EXPECT_GE(EnginePool::capacity(result), c.to) << label;
      if (block) {
        EXPECT_TRUE(holds(result, std::min(c.from, c.to), 3)) << label;
      }
      pool.release(result);
    }
    EXPECT_EQ(pool.bytesInUse(), 0u) << label;
  }
}

// A size no block can have is refused without touching the block, and a
// pool whose chunks are refused refuses small blocks rather than fail.
TEST(EnginePoolTest, RefusalsLeaveEverythingAsItWas) {
  ChunkCount count;
  EnginePool pool(count.source());
  void* block = pool.allocate(100);
  ASSERT_NE(block, nullptr);
  fill(block, 100, 9);
  for (const size_t huge : {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 15}) {
    EXPECT_EQ(pool.reallocate(block, huge), nullptr) << huge;
    EXPECT_EQ(pool.allocate(huge), nullptr) << huge;
  }
  EXPECT_TRUE(holds(block, 100, 9));
  EXPECT_EQ(pool.bytesInUse(), EnginePool::capacity(block));

  ChunkCount::refuse = true;
  std::vector<void*> blocks;
  void* last = nullptr;
  while ((last = pool.allocate(1000)) != nullptr && blocks.size() < 1000) blocks.push_back(last);
  EXPECT_EQ(last, nullptr);
  EXPECT_EQ(pool.reallocate(block, 1000), nullptr);
  EXPECT_TRUE(holds(block, 100, 9));
  void* large = pool.allocate(4000);  // large blocks never come from chunks
  EXPECT_NE(large, nullptr);
  pool.release(large);
  for (void* b : blocks) pool.release(b);
  pool.release(block);
  EXPECT_EQ(pool.bytesInUse(), 0u);
}

// Blocks of every size the engine asks for, all alive at once: aligned as the
// engine needs, as large as asked, none overlapping another.
TEST(EnginePoolTest, BlocksOfEverySizeAreAlignedAndApart) {
  EnginePool pool;
  std::vector<std::pair<void*, size_t>> blocks;
  for (size_t size = 0; size <= 3000; size += (size < 1100 ? 1 : 97)) {
    void* block = pool.allocate(size);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << size;
    EXPECT_GE(EnginePool::capacity(block), size) << size;
    fill(block, size, static_cast<unsigned>(size));
    blocks.emplace_back(block, size);
  }
  for (const auto& [block, size] : blocks) EXPECT_TRUE(holds(block, size, static_cast<unsigned>(size))) << size;
  for (const auto& [block, size] : blocks) pool.release(block);
  EXPECT_EQ(pool.bytesInUse(), 0u);
}

// Freed blocks are what later allocations get: rounds of the same work take
// no new chunk after the first, and the addresses come back.
TEST(EnginePoolTest, FreedBlocksAreReused) {
  ChunkCount count;
  EnginePool pool(count.source());
  std::set<void*> firstRound;
  size_t chunksAfterFirst = 0;
  for (int round = 0; round < 50; ++round) {
    std::vector<void*> blocks;
    for (size_t i = 0; i < 2000; ++i) blocks.push_back(pool.allocate(8 + (i * 37) % 1000));
    for (void* b : blocks) ASSERT_NE(b, nullptr);
    if (round == 0) {
      firstRound.insert(blocks.begin(), blocks.end());
      chunksAfterFirst = pool.chunkCount();
    } else {
      EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()), firstRound) << round;
    }
    // Freed in another order than taken, as the engine does.
    for (size_t i = 0; i < blocks.size(); i += 2) pool.release(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2) pool.release(blocks[i]);
  }
  EXPECT_EQ(pool.chunkCount(), chunksAfterFirst);
  EXPECT_EQ(count.taken, static_cast<int>(chunksAfterFirst));
  EXPECT_EQ(pool.bytesInUse(), 0u);
}

void* engineAllocate(void* pool, duk_size_t size) { return static_cast<EnginePool*>(pool)->allocate(size); }
void* engineReallocate(void* pool, void* block, duk_size_t size) {
  return static_cast<EnginePool*>(pool)->reallocate(block, size);
}
void engineRelease(void* pool, void* block) { static_cast<EnginePool*>(pool)->release(block); }

const char* const kBusyScript =
    "var total = 0, sums = [];"
    "for (var round = 0; round < 40; ++round) {"
    "  var kept = [];"
    "  for (var i = 0; i < 300; ++i) {"
    "    var o = {n: i, text: 'item ' + i + new Array(i % 50).join('x')};"
    "    o.self = o; o.list = [o, i, {back: o}];"
    "    var b = new Uint8Array((i * 13) % 2000); b[b.length >> 1] = i & 255;"
    "    if (i % 3 == 0) kept.push(o);"
    "    total += o.text.length + b.length + b[b.length >> 1];"
    "  }"
    "  var grown = []; for (var j = 0; j < 500 + round; ++j) grown.push(j * round);"
    "  sums.push(JSON.parse(JSON.stringify(kept.map(function (k) { return k.n; }))).length, grown.pop());"
    "}"
    "total + ':' + sums.join()";

std::string runBusyScript(duk_context* heap) {
  std::string result = duk_peval_string(heap, kBusyScript) == 0 ? "" : "failed: ";
  result += duk_safe_to_string(heap, -1);
  duk_pop(heap);
  return result;
}

// The engine on the pool: a script that builds and drops strings, arrays,
// objects in cycles and buffers of many sizes gets what it gets on malloc,
// the heap gives every block back when it goes, and the pool every chunk.
TEST(EnginePoolTest, TheEngineRunsOnThePoolAndGivesEverythingBack) {
  duk_context* plain = duk_create_heap_default();
  ASSERT_NE(plain, nullptr);
  const std::string want = runBusyScript(plain);
  duk_destroy_heap(plain);
  ASSERT_EQ(want.find("failed"), std::string::npos) << want;

  ChunkCount count;
  {
    EnginePool pool(count.source());
    duk_context* heap = duk_create_heap(engineAllocate, engineReallocate, engineRelease, &pool, nullptr);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(runBusyScript(heap), want);
    duk_gc(heap, 0);
    EXPECT_GT(pool.chunkCount(), 1u);
    duk_destroy_heap(heap);
    EXPECT_EQ(pool.bytesInUse(), 0u);
    EXPECT_EQ(count.taken, static_cast<int>(pool.chunkCount()));
  }
  EXPECT_EQ(count.given, count.taken);
}

}  // namespace
}  // namespace Plix10::Utils
