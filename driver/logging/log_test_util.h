// Helpers shared by the logging tests: a scratch folder, whole-file reads and
// a byte comparison that prints both sides as hex.
#pragma once

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace Plix10::LogTest {

inline std::string hex(const std::string& bytes) {
  std::string text;
  char digits[4];
  for (unsigned char c : bytes) {
    // Two digits, a space and the terminating zero fill the four chars exactly; the unsigned loop
    // variable keeps 0xFF from being sign-extended into a longer number.
    std::snprintf(digits, sizeof(digits), "%02X ", c);
    text += digits;
  }
  return text;
}

inline ::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\n  actual:   '" << actual << "'\n  expected: '" << expected
                                       << "'\n  actual hex:   " << hex(actual) << "\n  expected hex: " << hex(expected);
}

// A fresh, empty folder below the test's temporary folder.
inline std::string scratchFolder(const std::string& name) {
  const char* root = std::getenv("PLIX_TEST_TMP");
  std::filesystem::path folder = std::filesystem::path(root ? root : "/tmp/plix_logging_tests") / name;
  // Clears what an earlier run left. The name must be relative and not empty: an absolute path
  // would replace the root in the join above, and that folder would be deleted here.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return std::filesystem::absolute(folder).string();
}

// A file that cannot be opened reads as an empty string, just like an empty file; exists() tells
// the two apart.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The stream closes on return, so a following readFile() sees the text.
  out << text;
}

inline bool exists(const std::string& path) {
  struct stat status;
  // True for folders too; a link counts only if its target exists.
  return stat(path.c_str(), &status) == 0;
}

inline void setModified(const std::string& path, time_t when) {
  // Sets access and modification time alike, in whole seconds.
  utimbuf times{when, when};
  utime(path.c_str(), &times);
}

}  // namespace Plix10::LogTest
