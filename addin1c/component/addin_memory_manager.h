// The add-in's own allocator on the C heap: what the flat functions give the
// component in place of a host's.
#pragma once
#include "addin1c/nativeapi/memory_manager.h"

namespace Quen::Component1C::FiscalPrinter {

class MemoryManager : public IMemoryManager {
 public:
  bool AllocMemory(void** memory, unsigned long bytes) override;
  void FreeMemory(void** memory) override;
};

MemoryManager& addinMemoryManager();

}  // namespace Quen::Component1C::FiscalPrinter
