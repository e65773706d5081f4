// The operations that take nothing but the handle: one body for all.
#include "services/plix/iplix.h"

namespace Plix10::Services::Plix {

Services::Error IPlix::runOperation(int (*entry)(libplix_handle), const char* entryName) {
  // A missing entry touches neither the driver nor the handle's error.
  if (!entry) return missingEntryError(entryName);
  if (entry(nativePointer_) == 0) return {};
  return lastError();
}

#define PLIX_DEFINE_OPERATION(method, entry) \
  Services::Error IPlix::method() { return runOperation(functions_.entry, #entry); }
PLIX_OPERATIONS(PLIX_DEFINE_OPERATION)
#undef PLIX_DEFINE_OPERATION

}  // namespace Plix10::Services::Plix
