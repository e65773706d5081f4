// A transaction of tasks as the cloud sends it: strict, whole or nothing.
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "trevo/pkg/tasks/task.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto transaction = Trevo::Tasks::decodeTransaction(text);
  if (!transaction.ok()) return 0;
  // What decoded once writes back to a text that decodes to the same.
  const std::string encoded = Trevo::Tasks::encodeTransaction(*transaction);
  auto again = Trevo::Tasks::decodeTransaction(encoded);
  if (!again.ok() || Trevo::Tasks::encodeTransaction(*again) != encoded)
    Plix10::Fuzz::fail("a decoded transaction survives its own encoding");
  return 0;
}
