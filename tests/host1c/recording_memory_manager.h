// A host allocator that keeps account of its blocks: a block it never gave,
// or one left over when it goes, fails the test.
#pragma once
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "addin1c/nativeapi/memory_manager.h"

class RecordingMemoryManager : public IMemoryManager {
 public:
  ~RecordingMemoryManager() override {
    EXPECT_TRUE(m_blocks.empty()) << m_blocks.size() << " block(s) leaked";
    for (void* block : m_blocks) std::free(block);
  }
  bool AllocMemory(void** memory, unsigned long bytes) override {
    if (!memory) return false;
    *memory = std::calloc(bytes ? bytes : 1, 1);
    m_blocks.insert(*memory);
    return true;
  }
  void FreeMemory(void** memory) override {
    if (!memory || !*memory) return;
    EXPECT_TRUE(m_blocks.erase(*memory)) << "a block this manager never gave";
    std::free(*memory);
    *memory = nullptr;
  }
  size_t outstanding() const { return m_blocks.size(); }

 private:
  std::set<void*> m_blocks;
};
