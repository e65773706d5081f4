/*
 * Hands out zero-filled blocks from the C heap through one shared manager.
 */
#include "addin1c/component/addin_memory_manager.h"

#include <cstdlib>

namespace Quen::Component1C::FiscalPrinter {

// A request for zero bytes takes one, so a null block means failure.
bool MemoryManager::AllocMemory(void** memory, unsigned long bytes) {
  if (!memory) return false;
  *memory = std::calloc(bytes ? bytes : 1, 1);
  return *memory != nullptr;
}

void MemoryManager::FreeMemory(void** memory) {
  if (!memory) return;
  std::free(*memory);
  *memory = nullptr;
}

MemoryManager& addinMemoryManager() {
  static MemoryManager manager;
  return manager;
}

}  // namespace Quen::Component1C::FiscalPrinter
