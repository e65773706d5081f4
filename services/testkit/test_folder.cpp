/*
 * Gives a test an emptied folder of its own and reads whole files back.
 */
#include "services/testkit/test_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Plix10::Services::Testing {

std::filesystem::path freshTestFolder(const std::string& name) {
  const char* root = std::getenv("PLIX_TEST_TMP");
  // An empty variable counts as unset. Tests running at once need different names, since each call
  // deletes the folder's old contents.
  auto folder = std::filesystem::path(root && *root ? root : "/tmp/plix-services-tests") / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string readFileText(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty text.
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace Plix10::Services::Testing
