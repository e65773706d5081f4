#include "services/testkit/test_folder.h"

#include <cstdlib>

namespace Plix10::Services::Testing {

std::filesystem::path freshTestFolder(const std::string& name)
{
    const char* root = std::getenv("PLIX_TEST_TMP");
    auto folder = std::filesystem::path(root && *root ? root : "/tmp/plix-services-tests") / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace Plix10::Services::Testing
