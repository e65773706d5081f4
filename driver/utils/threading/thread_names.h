// The process-wide registry of worker-thread names that log lines print.
#pragma once

#include <string>

namespace Plix10::Utils::Threading {

// Throws a plain std::exception when another entry already holds the name.
void setCurrentThreadName(const std::string& name);
// The name right-aligned in 7 characters ("T" when unnamed), ":" and the
// thread id as 8 upper-case hexadecimal digits.
std::string currentThreadName();
void unregisterCurrentThreadName();

}  // namespace Plix10::Utils::Threading
