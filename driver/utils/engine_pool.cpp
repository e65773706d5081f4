#include "driver/utils/engine_pool.h"

#include <algorithm>
#include <cstdlib>

namespace Plix10::Utils {

namespace {

// A chunk starts with the link to the next one, padded so that its blocks
// begin on a 16-byte boundary as malloc's memory does.
constexpr size_t kChunkLink = 16;

void* takeFromMalloc(size_t size) { return std::malloc(size); }
void giveToMalloc(void* chunk) { std::free(chunk); }

void writeClass(char* payload, uint32_t sizeClass) {
  std::memcpy(payload - sizeof sizeClass, &sizeClass, sizeof sizeClass);
}

}  // namespace

EnginePool::EnginePool() : EnginePool(ChunkSource{takeFromMalloc, giveToMalloc}) {}

EnginePool::EnginePool(ChunkSource source) : source_(source) {}

EnginePool::~EnginePool() {
  while (chunkList_ != nullptr) {
    void* next = *static_cast<void**>(chunkList_);
    source_.give(chunkList_);
    chunkList_ = next;
  }
}

bool EnginePool::takeChunk() noexcept {
  // The rest of the old chunk is not lost: it becomes one block of the
  // largest class it holds (every stride is a multiple of 16, so it fits).
  if (bumpEnd_ - bumpNext_ >= 16) {
    const auto restClass = static_cast<uint32_t>(std::min<size_t>((bumpEnd_ - bumpNext_) / 16, kClasses - 1));
    char* payload = bumpNext_ + kSmallHeader;
    writeClass(payload, restClass);
    *reinterpret_cast<void**>(payload) = free_[restClass];
    free_[restClass] = payload;
    bumpNext_ += 16 * size_t{restClass};
  }
  auto* chunk = static_cast<char*>(source_.take(kChunkSize));
  if (chunk == nullptr) return false;
  *reinterpret_cast<void**>(chunk) = chunkList_;
  chunkList_ = chunk;
  ++chunks_;
  bumpNext_ = chunk + kChunkLink;
  bumpEnd_ = chunk + kChunkSize;
  return true;
}

void* EnginePool::carve(uint32_t sizeClass) noexcept {
  const size_t stride = 16 * size_t{sizeClass};
  if (static_cast<size_t>(bumpEnd_ - bumpNext_) < stride) {
    const bool took = takeChunk();
    // The rest of the old chunk may have been just this class.
    if (free_[sizeClass] != nullptr) return allocate(capacityOf(sizeClass));
    if (!took) return nullptr;
  }
  char* payload = bumpNext_ + kSmallHeader;
  bumpNext_ += stride;
  writeClass(payload, sizeClass);
  inUse_ += capacityOf(sizeClass);
  return payload;
}

void* EnginePool::allocateLarge(size_t size) noexcept {
  if (size > SIZE_MAX - kLargeHeader) return nullptr;
  auto* raw = static_cast<char*>(std::malloc(size + kLargeHeader));
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  char* payload = raw + kLargeHeader;
  writeClass(payload, kLarge);
  inUse_ += size;
  return payload;
}

size_t EnginePool::largeSize(const void* block) noexcept {
  size_t size;
  std::memcpy(&size, static_cast<const char*>(block) - kLargeHeader, sizeof size);
  return size;
}

void EnginePool::releaseLarge(void* block) noexcept {
  inUse_ -= largeSize(block);
  std::free(static_cast<char*>(block) - kLargeHeader);
}

size_t EnginePool::capacity(const void* block) noexcept {
  const uint32_t sizeClass = classOf(block);
  return sizeClass == kLarge ? largeSize(block) : capacityOf(sizeClass);
}

void* EnginePool::reallocate(void* block, size_t size) noexcept {
  if (size == 0) {
    release(block);
    return nullptr;
  }
  if (block == nullptr) return allocate(size);
  const uint32_t oldClass = classOf(block);
  const uint32_t newClass = classFor(size);
  if (oldClass != kLarge && oldClass == newClass) return block;
  if (oldClass == kLarge && newClass == kLarge) {
    if (size > SIZE_MAX - kLargeHeader) return nullptr;
    const size_t oldSize = largeSize(block);
    auto* raw = static_cast<char*>(std::realloc(static_cast<char*>(block) - kLargeHeader, size + kLargeHeader));
    if (raw == nullptr) return nullptr;
    std::memcpy(raw, &size, sizeof size);
    inUse_ = inUse_ - oldSize + size;
    return raw + kLargeHeader;
  }
  // Across classes: a shrink moves too, or a block once grown large would
  // keep its memory for as long as it lives.
  void* moved = allocate(size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(size, capacity(block)));
  release(block);
  return moved;
}

}  // namespace Plix10::Utils
