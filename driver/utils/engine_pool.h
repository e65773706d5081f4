// The memory of one engine heap. A receipt costs the engine tens of
// thousands of small allocations (strings, objects, property tables, call
// frames), nearly all far below a kilobyte; the general allocator spends more
// on them than the engine spends on much of its work. Here each small size
// class has a free list over memory taken in large chunks; bigger blocks go
// to malloc as they are.
//
// One pool serves one heap, and a heap is entered by one thread at a time
// (its owner hands it on under a lock), so there are no locks and no
// per-thread caches. The chunks go back to their source with the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver/utils/sanitizer_build.h"

namespace Plix10::Utils {

class EnginePool {
 public:
  // False in sanitizer builds: there the engine takes plain malloc, so that
  // the sanitizers see each of its blocks.
#if defined(PLIX_ADDRESS_SANITIZER) || defined(PLIX_THREAD_SANITIZER) || defined(PLIX_MEMORY_SANITIZER)
  static constexpr bool kServesEngineHeaps = false;
#else
  static constexpr bool kServesEngineHeaps = true;
#endif

  // Where chunks come from and go back to; tests count them.
  struct ChunkSource {
    void* (*take)(size_t size);
    void (*give)(void* chunk);
  };

  // Blocks up to this size come from the pool: the engine's objects, strings
  // and property tables of a receipt's scripts almost never pass it.
  static constexpr size_t kLargestPooled = 1016;
  static constexpr size_t kChunkSize = 64 * 1024;

  EnginePool();
  explicit EnginePool(ChunkSource source);
  // Every chunk goes back, whatever blocks are still out; large blocks still
  // out are the caller's leak (an engine heap frees all of its own).
  ~EnginePool();
  EnginePool(const EnginePool&) = delete;
  EnginePool& operator=(const EnginePool&) = delete;

  // malloc, realloc and free as the engine expects them: realloc of null
  // allocates, realloc to size 0 frees (null too) and returns null, a failed
  // realloc leaves the block as it was. Null on a failed allocation.
  void* allocate(size_t size) noexcept {
    const uint32_t sizeClass = classFor(size);
    if (sizeClass == kLarge) return allocateLarge(size);
    void* block = free_[sizeClass];
    if (block == nullptr) return carve(sizeClass);
    free_[sizeClass] = *static_cast<void**>(block);
    inUse_ += capacityOf(sizeClass);
    return block;
  }
  void* reallocate(void* block, size_t size) noexcept;
  void release(void* block) noexcept {
    if (block == nullptr) return;
    const uint32_t sizeClass = classOf(block);
    if (sizeClass == kLarge) return releaseLarge(block);
    *static_cast<void**>(block) = free_[sizeClass];
    free_[sizeClass] = block;
    inUse_ -= capacityOf(sizeClass);
  }

  // What the engine holds now: the capacity of its pooled blocks and the
  // size of its large ones.
  size_t bytesInUse() const { return inUse_; }
  size_t chunkCount() const { return chunks_; }
  // How much a block can hold without moving (its class's capacity).
  static size_t capacity(const void* block) noexcept;

 private:
  // Class n holds blocks of 16·n bytes: an 8-byte header, whose last four
  // bytes name the class, before 16·n − 8 bytes of payload, which keeps the
  // payload on the 8-byte boundary the engine asks for. Class 0 marks a
  // large block, whose header also carries its size.
  static constexpr uint32_t kLarge = 0;
  static constexpr uint32_t kClasses = (kLargestPooled + 8) / 16 + 1;
  static constexpr size_t kSmallHeader = 8;
  static constexpr size_t kLargeHeader = 16;

  static uint32_t classFor(size_t size) noexcept {
    return size <= kLargestPooled ? static_cast<uint32_t>((size + kSmallHeader + 15) / 16) : kLarge;
  }
  static size_t capacityOf(uint32_t sizeClass) noexcept { return 16 * size_t{sizeClass} - kSmallHeader; }
  static uint32_t classOf(const void* block) noexcept {
    uint32_t sizeClass;
    std::memcpy(&sizeClass, static_cast<const char*>(block) - sizeof sizeClass, sizeof sizeClass);
    return sizeClass;
  }
  static size_t largeSize(const void* block) noexcept;

  void* carve(uint32_t sizeClass) noexcept;
  bool takeChunk() noexcept;
  void* allocateLarge(size_t size) noexcept;
  void releaseLarge(void* block) noexcept;

  ChunkSource source_;
  void* free_[kClasses] = {};
  char* bumpNext_ = nullptr;  // the untouched rest of the newest chunk
  char* bumpEnd_ = nullptr;
  void* chunkList_ = nullptr;  // linked through each chunk's first word
  size_t chunks_ = 0;
  size_t inUse_ = 0;
};

}  // namespace Plix10::Utils
