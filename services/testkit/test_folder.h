// A fresh folder for one test under the test program's PLIX_TEST_TMP.
#pragma once

#include <filesystem>
#include <string>

namespace Plix10::Services::Testing {

std::filesystem::path freshTestFolder(const std::string& name);

}  // namespace Plix10::Services::Testing
