/*
 * Hands out the scripted bytes across calls; a request longer than what is left fails before it
 * consumes anything.
 */
#include "services/platform/random.h"

namespace Plix10::Services {

Error ScriptedRandom::fill(std::span<uint8_t> bytes) {
  if (bytes_.size() - used_ < bytes.size()) return newError("unexpected EOF");
  for (auto& byte : bytes) byte = bytes_[used_++];
  return {};
}

}  // namespace Plix10::Services
