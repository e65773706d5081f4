/*
 * Runs the client against local servers, with the test host's ports mapped to them and a fresh
 * authority trusted through SSL_CERT_FILE. The cases cover statuses returned as answers,
 * certificates that must be refused, a refused connection and cancellation during or before a
 * post. The mapping and the environment variable belong to the whole process, so the fixture
 * undoes both after each test.
 */
#include "driver/ports/linux_web_client.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver/ports/fake_web_server_test_util.h"
#include "driver/ports/ports_test_support.h"
#include "driver/utils/exception.h"

namespace Plix10::Web {
namespace {

using Testing::FakeWebServer;
using Testing::TestAuthority;
using namespace std::chrono_literals;

// The certificate's name, the mapping's key and the posted host all have to match, so they share
// this constant.
const char* const kHost = "stats.plix.test";

// Trusts a fresh test authority through SSL_CERT_FILE and maps the test
// host's two ports to the local servers.
class LinuxWebClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* scratch = std::getenv("PLIX_TEST_TMP");
    const std::filesystem::path folder = std::filesystem::path(scratch ? scratch : "/tmp") / "web-client";
    std::filesystem::create_directories(folder);
    caFile = (folder / "ca.pem").string();
    // The file is written before any post; the client reads the variable anew on each one.
    trusted.writeAuthority(caFile);
    setenv("SSL_CERT_FILE", caFile.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SSL_CERT_FILE");
    // Port 0 removes a mapping; one left behind would send a later test to a server that is gone.
    LinuxWebClient::mapToLocalForTesting(kHost, 443, 0);
    LinuxWebClient::mapToLocalForTesting(kHost, 80, 0);
  }
  void route(const FakeWebServer& server, bool secure) {
    LinuxWebClient::mapToLocalForTesting(kHost, secure ? 443 : 80, server.port());
  }

  TestAuthority trusted{kHost};
  std::string caFile;
  LinuxWebClient client;
};

TEST_F(LinuxWebClientTest, PostsOverHttpsAndHttpWithTheStatusAndBody) {
  FakeWebServer https(&trusted);
  FakeWebServer http;
  route(https, true);
  route(http, false);
  // A redirect status shows that the client reports it instead of following it.
  https.answer(302);
  http.answer(500);
  ASSERT_TRUE(client.init());

  const Response secure = client.postJson(kHost, "/static", Request{"{\"a\":1}"}, true);
  EXPECT_EQ(secure.code, 302);
  EXPECT_EQ(secure.body, "{}");
  const Response plain = client.postJson(kHost, "/static", Request{"{\"b\":2}"}, false);
  EXPECT_EQ(plain.code, 500);  // a status is an answer, not a failure

  ASSERT_EQ(https.posted().size(), 1u);
  EXPECT_EQ(https.posted()[0].path, "/static");
  EXPECT_EQ(https.posted()[0].body, "{\"a\":1}");
  EXPECT_EQ(https.posted()[0].userAgent, "QUEN VKD10/10.10.8.0");
  ASSERT_EQ(http.posted().size(), 1u);
  EXPECT_EQ(http.posted()[0].body, "{\"b\":2}");
}

TEST_F(LinuxWebClientTest, UntrustedCertificateGetsNoAnswerAndNothingIsSent) {
  TestAuthority stranger(kHost, "Stranger CA");  // the right name, an authority nobody trusts
  // The trusted authority's signature on a certificate for another name.
  TestAuthority otherName("other.plix.test");
  // Only the name is wrong here: the trusted authority signs, and the key still matches the
  // certificate. Serial 3 avoids the 1 and 2 this authority has already used.
  otherName.serverCert = Testing::makeCertificate(otherName.serverKey.get(), "other.plix.test", trusted.caCert.get(),
                                                  trusted.caKey.get(), false, 3);
  struct Case {
    const char* what;
    const TestAuthority* serverSide;
  } cases[] = {{"untrusted authority", &stranger}, {"another host name", &otherName}};
  for (const Case& c : cases) {
    FakeWebServer server(c.serverSide);
    route(server, true);
    const Response answer = client.postJson(kHost, "/static", Request{"{}"}, true);
    EXPECT_EQ(answer.code, -1) << c.what;
    EXPECT_TRUE(answer.body.empty()) << c.what;
    // The handshake fails before the request is sent, so the server has recorded nothing.
    EXPECT_TRUE(server.posted().empty()) << c.what;
  }
}

TEST_F(LinuxWebClientTest, RefusedConnectionIsMinusOneWithoutException) {
  const int closedPort = Ports::Testing::refusedPort();
  // Port 0 would remove the mapping instead of setting it, and the post would then go to the real
  // name, so it is ruled out first.
  ASSERT_NE(closedPort, 0);
  LinuxWebClient::mapToLocalForTesting(kHost, 80, closedPort);
  const Response answer = client.postJson(kHost, "/static", Request{"{}"}, false);
  EXPECT_EQ(answer.code, -1);
  EXPECT_TRUE(answer.body.empty());
}

TEST_F(LinuxWebClientTest, CancelFromAnotherThreadEndsAPostInProgress) {
  FakeWebServer slow(&trusted);
  slow.delay(60s);
  route(slow, true);
  // Gives 0 when the post returns normally and the exception's code otherwise, so the final check
  // can tell the two apart.
  auto post = std::async(std::launch::async, [&] {
    try {
      client.postJson(kHost, "/static", Request{"{}"}, true);
      return 0;
    } catch (const Utils::Exception& e) {
      return e.code();
    }
  });
  // The server records a post before holding its answer, so from here on the request has arrived
  // and the client is waiting.
  ASSERT_TRUE(slow.waitForPosts(1));
  client.cancel();
  // Far below the 30 s request time-out and the server's minute.
  ASSERT_EQ(post.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(post.get(), 2);
}

TEST_F(LinuxWebClientTest, CancelledClientFailsLaterPostsWithTwo) {
  FakeWebServer http;
  route(http, false);
  // Cancelling with no post in progress leaves only the flag, which the next post checks before it
  // opens a connection.
  client.cancel();
  try {
    client.postJson(kHost, "/static", Request{"{}"}, false);
    FAIL() << "a cancelled client posted";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 2);
  }
  EXPECT_TRUE(http.posted().empty());
}

TEST(WebClientFactory, AnswersTheLinuxClientWithoutAJavaMachine) {
  std::unique_ptr<WebClient> client = WebClient::create();
  // The cast checks the concrete class that the factory chose.
  EXPECT_NE(dynamic_cast<LinuxWebClient*>(client.get()), nullptr);
  EXPECT_TRUE(client->init());
}

}  // namespace
}  // namespace Plix10::Web
