/*
 * Tries the test helpers themselves, with real files and loopback sockets. Certificates go into a
 * new folder and are read back as text, scripted servers are started and dropped at once, and a
 * port meant to refuse is probed with httplib. The tests share no state besides these helpers.
 */
#include <chrono>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"

namespace Plix10::Services::Testing {
namespace {

TEST(TestCertificates, AreMadeAsPemFiles) {
  const auto folder = freshTestFolder("testkit-ca");
  const auto files = makeTestCertificates(folder);
  for (const auto& path : {files.caCertificate, files.serverCertificate, files.serverKey}) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("-----BEGIN "), std::string::npos) << path;
  }
}

TEST(ScriptedServer, EndsEvenWhenNeverAsked) {
  // A server stopped right after it was made, before any request, ends.
  const auto certificates = makeTestCertificates(freshTestFolder("testkit-unused"));
  for (int i = 0; i < 20; ++i) {
    ScriptedServer plain;
    ScriptedServer secure(certificates);
    EXPECT_GT(plain.port(), 0);
    EXPECT_GT(secure.port(), 0);
  }
}

TEST(ClosedPort, StaysRefusedAndCannotBeTakenByAServer) {
  const int port = closedPort();
  httplib::Server server;
  // A port that is merely free would refuse the client below as well; the failed bind shows that a
  // server started later cannot take the number.
  EXPECT_FALSE(server.bind_to_port("127.0.0.1", port));
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(std::chrono::seconds(2));
  const auto answer = client.Get("/");
  EXPECT_FALSE(answer);
  EXPECT_EQ(answer.error(), httplib::Error::Connection);
}

}  // namespace
}  // namespace Plix10::Services::Testing
