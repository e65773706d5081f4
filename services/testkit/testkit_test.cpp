#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace Plix10::Services::Testing {
namespace {

TEST(TestCertificates, AreMadeAsPemFiles)
{
    const auto folder = freshTestFolder("testkit-ca");
    const auto files = makeTestCertificates(folder);
    for (const auto& path : {files.caCertificate, files.serverCertificate, files.serverKey}) {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_NE(text.str().find("-----BEGIN "), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace Plix10::Services::Testing
