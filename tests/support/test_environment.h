// The environment a test program runs in. CTest hands each program the
// variables its folder gives it; the same list is built into the program, so
// that a run by hand from the build folder takes those values for whatever
// the caller left unset: the program finds the source tree, writes into its
// own home and keeps the background links off, as it does under CTest.
#pragma once

#include <span>

namespace Plix10::Testing {

struct EnvironmentDefault {
  const char* name;
  const char* value;
};

// Called once, from the program's generated list, before main.
bool registerEnvironmentDefaults(std::span<const EnvironmentDefault> defaults);

// Sets every registered variable that is not set yet.
void applyEnvironmentDefaults();

}  // namespace Plix10::Testing
