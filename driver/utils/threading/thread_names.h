// The process-wide registry of worker-thread names that log lines print.
#pragma once

#include <string>
#include <string_view>

namespace Plix10::Utils::Threading {

// Throws a plain std::exception when another entry already holds the name.
void setCurrentThreadName(const std::string& name);
// The name right-aligned in 7 characters ("T" when unnamed), ":" and the
// thread id in upper-case hexadecimal, at least 8 digits.
std::string currentThreadName();
// The same text without a copy: it stays in the calling thread's own storage
// until the next call there; a text too long for that storage is put into
// `spare` and viewed there. Every log line asks.
std::string_view currentThreadNameView(std::string& spare);
void unregisterCurrentThreadName();

// The text above for a given name ("T" when empty) and thread id.
std::string threadNameText(const std::string& name, long tid);

}  // namespace Plix10::Utils::Threading
