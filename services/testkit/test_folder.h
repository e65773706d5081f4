// A fresh folder for one test under the test program's PLIX_TEST_TMP, and
// reading a file back.
#pragma once

#include <filesystem>
#include <string>

namespace Plix10::Services::Testing {

std::filesystem::path freshTestFolder(const std::string& name);
// The whole file as bytes; empty when it cannot be read.
std::string readFileText(const std::filesystem::path& path);

}  // namespace Plix10::Services::Testing
