// The host's allocator: every text the component hands to the host lies in
// memory from here, because the host frees it with the same allocator.
#pragma once

class IMemoryManager {
 public:
  virtual ~IMemoryManager() = default;
  // Stores a block of `bytes` bytes at *memory; false when none is given.
  virtual bool AllocMemory(void** memory, unsigned long bytes) = 0;
  virtual void FreeMemory(void** memory) = 0;
};
