// Random bytes from the operating system's cryptographic source and version
// 4 UUIDs. Behind an interface, so that tests can make the source fail.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "services/platform/error.h"

namespace Plix10::Services {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills the whole span, or fails with the source's error.
  virtual Error fill(std::span<uint8_t> bytes) = 0;
};

// getrandom(2).
std::shared_ptr<RandomSource> systemRandom();

// Hands out given bytes in order, then fails (for edge cases and failures).
class ScriptedRandom : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  Error fill(std::span<uint8_t> bytes) override;

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

// A random version 4 UUID in lower-case text ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string uuidV4();

}  // namespace Plix10::Services
