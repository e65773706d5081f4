// Helpers of the binding's tests: the fake driver's folders and an
// environment variable set for one test.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/scoped_variable.h"

namespace Plix10::Services::Plix::Testing {

// The install folder of a fake driver variant ("full", "without_open", ...):
// its library lies in lib/libplix10.so.
inline std::string fakeDriverFolder(const std::string& variant) {
  const char* root = std::getenv("FAKEDRV_DIR");
  return std::string(root ? root : ".") + "/" + variant;
}

// Sets or clears a variable and puts the old value back when it goes.
using ScopedEnvironment = Plix10::Testing::ScopedVariable;

}  // namespace Plix10::Services::Plix::Testing
