/*
 * Holds the program's list of default variables and puts them into the environment, leaving those
 * already set untouched.
 */
#include "tests/support/test_environment.h"

#include <stdlib.h>

namespace Plix10::Testing {
namespace {

std::span<const EnvironmentDefault>& registered() {
  // Built on first use, so a registration that runs before main finds it ready.
  static std::span<const EnvironmentDefault> defaults;
  return defaults;
}

}  // namespace

bool registerEnvironmentDefaults(std::span<const EnvironmentDefault> defaults) {
  registered() = defaults;
  return true;
}

void applyEnvironmentDefaults() {
  for (const EnvironmentDefault& entry : registered()) setenv(entry.name, entry.value, 0);
}

}  // namespace Plix10::Testing
