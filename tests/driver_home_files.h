// What the driver left under its home folder (VKD10_HOME), logs included:
// the tests that promise a secret never reaches a file search all of it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace PlixTests {

inline std::string everythingWritten() {
  const char* home = std::getenv("VKD10_HOME");
  std::string all;
  if (!home || !std::filesystem::exists(home)) return all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    all += content.str();
  }
  return all;
}

}  // namespace PlixTests
