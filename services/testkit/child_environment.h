// What a test hands a program it starts as a child: the sanitizer options
// it runs under, and texts in the form posix_spawn takes.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace Plix10::Services::Testing {

// A sanitizer build checks the child too, with the test's suppressions:
// without them the child reports the races inside libraries built without
// the checker, and ends with the checker's status instead of its own.
inline void appendSanitizerOptions(std::vector<std::string>& environment) {
  for (const char* name : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
}

// Pointers into the texts, then a null: an argument or environment list.
// The texts must outlive it.
inline std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace Plix10::Services::Testing
