/*
 * Runs Client against servers on the loopback interface and checks the requests they recorded, the
 * files written and the errors returned. The fixture's UpdateServer plays scripted answers or
 * serves files, while WholeFileServer stands for a peer that ignores Range. Clients built by the
 * fixture share its FakeTime and in-memory log, so retry pauses and log lines can be checked
 * afterwards. The address is read when a client is built, so a test has to change settings.OTA.URL
 * before it calls client(). The query sorting of getURL is tested on its own, without a server.
 */
#include "nox/noxu/client/rest/otaclient/ota_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "nox/commonerrors/predefined_errors.h"
#include "nox/noxu/client/rest/otaclient/update_server_for_tests.h"
#include "services/platform/go_format.h"
#include "services/testkit/test_folder.h"

namespace Nox::Noxu::OtaClient {
namespace {

using namespace std::chrono_literals;
using namespace Plix10::Services;
using Nox::CommonErrors::findCustomError;
using Plix10::Services::Testing::freshTestFolder;
using Plix10::Services::Testing::readFileText;
using Testing::CannedAnswer;
using Testing::UpdateServer;

CannedAnswer answer(int status, std::string body, std::string contentType = "application/json") {
  CannedAnswer made;
  made.status = status;
  made.body = std::move(body);
  made.contentType = std::move(contentType);
  return made;
}

// The groups array mixes a number and a string, and extra is a nested object; the list test
// expects the entry to decode all the same, with Groups holding the array's length, 2.
const char* const kOneEntry = R"({"data":[{"id":7,"status":"published","packageName":"noxa agent","versionCode":"12",
  "privUpd":false,"versionName":"1.4.3","name":"Агент","changelog":"","createdAt":"2026-12-01T10:00:00Z",
  "updatedAt":"2026-12-02T10:00:00+03:00","androidModels":[{"id":1,"name":"x"}],"groups":[1,"a"],"isPublic":true,
  "extra":{"ignored":[1]},
  "meta":{"type":"noxa","media":{"name":"noxa-setup.exe","size":3,"md5Hash":"900150983cd24fb0d6963f7d28e17f72",
    "selfLink":"s","mediaLink":"https://h/noxa-setup.exe","required":true,
    "supportedPlatforms":[{"types":["windows"],"versions":["10"],"architectures":["386"]}]}}}]})";

// The same size gives the same bytes on every call, starting 7, 138, 18. The pattern repeats only
// after 251 bytes, so data written at a wrong offset shows up in a comparison unless the shift is
// a multiple of 251.
std::string bytesOf(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

// A plain HTTP peer on 127.0.0.1 that answers one request with the whole
// file and status 200, whatever the request asked.
class WholeFileServer {
 public:
  // The port is left at 0, so the kernel picks a free one and getsockname tells which. Listening
  // starts before the constructor returns, so a client can connect at once.
  explicit WholeFileServer(std::string bytes) : bytes_(std::move(bytes)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("whole-file server: cannot listen");
    port_ = ntohs(address.sin_port);
    // Started in the body rather than the initialiser list, because serve uses mutex_ and
    // request_, which are declared after thread_ and would not exist yet.
    thread_ = std::thread([this] { serve(); });
  }
  // The shutdown wakes a serve that still waits in accept, so the join ends even when no client
  // ever came. The listener is closed after the join, so the thread cannot touch a descriptor
  // number that was handed out again.
  ~WholeFileServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string request() {
    std::lock_guard lock(mutex_);
    return request_;
  }

 private:
  void serve() {
    const int peer = ::accept(listener_, nullptr, nullptr);
    if (peer < 0) return;
    std::string received;
    char buffer[4096];
    // Headers may arrive in several parts, so reading goes on until the blank line that ends them;
    // the GET expected here has no body.
    while (received.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      received.append(buffer, static_cast<size_t>(got));
    }
    {
      // Stored before the answer goes out, so a test that has received the file finds the complete
      // request. The lock covers the string between this thread and the test's.
      std::lock_guard lock(mutex_);
      request_ = received;
    }
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes_.size()) +
                               "\r\nConnection: close\r\n\r\n" + bytes_;
    for (size_t sent = 0; sent < answer.size();) {
      // MSG_NOSIGNAL turns a client that hung up into a failed send; without it SIGPIPE would end
      // the whole test process.
      const ssize_t put = ::send(peer, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) break;
      sent += static_cast<size_t>(put);
    }
    ::close(peer);
  }

  std::string bytes_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string request_;
};

class OtaClientTest : public ::testing::Test {
 protected:
  // FailuresAreTheThreeCodedErrors calls this again for each case, to get a server with its own
  // script and request record; the address in settings follows the new server. time and lines are
  // not rebuilt, so they carry over between such cases.
  void SetUp() override {
    ::unsetenv("SSL_CERT_FILE");
    folder = freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    server = std::make_unique<UpdateServer>(folder);
    settings.OTA.URL = server->baseUrl();
  }

  // Takes the settings and the time object as they are at the call; replacing either later does
  // not reach a client already built.
  Client client(std::string token = "", std::string defaultToken = "") {
    return Client(settings, std::move(token), std::move(defaultToken), log, Rest::RestOptions{time, 10s});
  }

  std::filesystem::path folder;
  std::unique_ptr<UpdateServer> server;
  Config::Settings settings;
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
  std::shared_ptr<Logging::MemoryWriter> lines = std::make_shared<Logging::MemoryWriter>();
  // Has to stay below lines: members are initialised in the order of declaration, and this one
  // uses that writer.
  Logging::Logger log{{Logging::withStandardError(lines), Logging::withLogLevel(0)}};
};

TEST_F(OtaClientTest, ListRequestCarriesTheTokenAndDecodes) {
  server->list({answer(200, kOneEntry)});
  auto list = client("agent-token", "default-token").GetUpdates(Context());
  ASSERT_TRUE(list.ok()) << errorText(list.error());
  ASSERT_EQ(list->Data.size(), 1u);
  const auto& entry = list->Data[0];
  EXPECT_EQ(entry.ID, 7);
  EXPECT_EQ(entry.PackageName, "noxa agent");
  EXPECT_EQ(entry.VersionName, "1.4.3");
  EXPECT_EQ(entry.meta.Type, "noxa");
  EXPECT_EQ(entry.meta.media.Size, 3);
  EXPECT_EQ(entry.meta.media.MediaLink, "https://h/noxa-setup.exe");
  ASSERT_EQ(entry.meta.media.SupportedPlatforms.size(), 1u);
  EXPECT_EQ(entry.meta.media.SupportedPlatforms[0].Architectures, std::vector<std::string>{"386"});
  EXPECT_EQ(entry.Groups, 2u);
  const auto requests = server->requestsTo(Testing::kApplicationsPath);
  ASSERT_EQ(requests.size(), 1u);
  // With both tokens given, the client's own one wins over the default.
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer agent-token");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(OtaClientTest, TheZeroTimeOfAnUnsetDateReadsAsNoTime) {
  server->list({answer(200, R"({"data":[{"id":1,"createdAt":"0001-01-01T00:00:00Z",
        "updatedAt":"2026-12-02T10:00:00+03:00"}]})")});
  auto list = client("t").GetUpdates(Context());
  ASSERT_TRUE(list.ok()) << errorText(list.error());
  ASSERT_EQ(list->Data.size(), 1u);
  EXPECT_FALSE(list->Data[0].CreatedAt.has_value());
  ASSERT_TRUE(list->Data[0].UpdatedAt.has_value());
  // 10:00 at an offset of +03:00 is 07:00 in UTC, so the offset must have been applied and not
  // dropped.
  EXPECT_EQ(Plix10::Services::formatRfc3339(*list->Data[0].UpdatedAt, 0), "2026-12-02T07:00:00Z");
}

TEST_F(OtaClientTest, TokenFallsBackToTheDefaultThenToNone) {
  // The one scripted answer serves both requests below.
  server->list({answer(200, R"({"data":[]})")});
  auto list = client("", "default-token").GetUpdates(Context());
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->Data.empty());
  ASSERT_TRUE(client("", "").GetUpdates(Context()).ok());
  const auto requests = server->requestsTo(Testing::kApplicationsPath);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer default-token");
  // Counting the header tells a missing one from one sent empty.
  EXPECT_EQ(requests[1].headers.count("Authorization"), 0u);
  // No line of the log carries a token.
  for (const auto& line : lines->lines()) EXPECT_EQ(line.find("default-token"), std::string::npos) << line;
}

TEST_F(OtaClientTest, FailuresAreTheThreeCodedErrors) {
  struct Case {
    std::vector<CannedAnswer> answers;
    int wantCode;
    size_t wantRequests;
    bool credentials;
  };
  // In this table 0 stands for success, 9 for a status other than 200 and 8 for a body that cannot
  // be decoded. A 500 is tried six times and a 503 followed by a 200 succeeds on the second try,
  // while 404, 401 and 403 are final after one request.
  const std::vector<Case> kCases = {
      {{answer(500, "oops")}, 9, 6, false},
      {{answer(404, "{}")}, 9, 1, false},
      {{answer(401, "{}")}, 9, 1, true},
      {{answer(403, "{}")}, 9, 1, true},
      {{answer(503, ""), answer(200, R"({"data":[]})")}, 0, 2, false},
      {{answer(200, "not json")}, 8, 1, false},
      {{answer(200, R"({"data":[{"id":"seven"}]})")}, 8, 1, false},
      {{answer(200, R"({"data":[{"createdAt":"yesterday"}]})")}, 8, 1, false},
      // Dates the clock cannot hold are refused, not wrapped round.
      {{answer(200, R"({"data":[{"createdAt":"3000-01-01T00:00:00Z"}]})")}, 8, 1, false},
      {{answer(200, R"({"data":[{"updatedAt":"1600-01-01T00:00:00Z"}]})")}, 8, 1, false},
      {{answer(200, R"([1,2])")}, 8, 1, false},
  };
  for (const auto& c : kCases) {
    SetUp();
    server->list(c.answers);
    auto list = client("t").GetUpdates(Context());
    // Checked before the success branch, so the 503 case also has to prove its second request.
    EXPECT_EQ(server->requestsTo(Testing::kApplicationsPath).size(), c.wantRequests) << c.wantCode;
    if (c.wantCode == 0) {
      EXPECT_TRUE(list.ok());
      continue;
    }
    ASSERT_FALSE(list.ok());
    const auto coded = findCustomError(list.error());
    ASSERT_TRUE(coded);
    // CredentialsRefused holds no code itself; for 401 and 403 the 9 comes from the error it
    // unwraps to. The next check tells those two from the other 9s.
    EXPECT_EQ(coded->Code, c.wantCode);
    EXPECT_EQ(static_cast<bool>(errorAs<CredentialsRefused>(list.error())), c.credentials);
  }
}

// An unreachable server, and one whose TLS handshake breaks off, are tried
// six times, each retry in the log, then answered with code 3.
TEST_F(OtaClientTest, TransportFailuresAreCodeThreeAfterTheRetries) {
  // Accepts a connection and closes it unanswered, so the TLS handshake breaks off after TCP has
  // succeeded.
  Plix10::Services::Testing::RawPeer dropping(Plix10::Services::Testing::RawPeer::Behaviour::CloseWithoutAnswer);
  struct Case {
    int port;
    TransportFailure kind;
  };
  const Case kCases[] = {{Plix10::Services::Testing::closedPort(), TransportFailure::Refused},
                         {dropping.port(), TransportFailure::Handshake}};
  for (const auto& c : kCases) {
    // A new clock per case keeps sleeps() to this case's pauses. The log is shared by both cases,
    // so its length is noted and only later lines are counted.
    time = std::make_shared<FakeTime>();
    const size_t linesBefore = lines->lines().size();
    settings.OTA.URL = "https://127.0.0.1:" + std::to_string(c.port);
    auto list = client("t").GetUpdates(Context());
    ASSERT_FALSE(list.ok());
    const auto coded = findCustomError(list.error());
    ASSERT_TRUE(coded);
    EXPECT_EQ(coded->Code, 3);
    // The transport error stays reachable behind code 3, because GetUpdates extends the coded
    // error with it.
    ASSERT_TRUE(errorAs<TransportError>(list.error()));
    EXPECT_EQ(errorAs<TransportError>(list.error())->kind, c.kind) << errorText(list.error());
    // Six tries have five pauses between them: the pause doubles from 100 ms to 400 ms and is then
    // held at 500 ms. The fake clock records them.
    EXPECT_EQ(time->sleeps(), (std::vector<std::chrono::nanoseconds>{100ms, 200ms, 400ms, 500ms, 500ms}));
    const auto all = lines->lines();
    const auto retries =
        std::count_if(all.begin() + static_cast<std::ptrdiff_t>(linesBefore), all.end(),
                      [](const std::string& line) { return line.find("из 6 не удалась: ") != std::string::npos; });
    EXPECT_EQ(retries, 5) << c.port;
  }
  EXPECT_EQ(dropping.accepted(), 6);
}

TEST_F(OtaClientTest, PlainHttpToAnotherMachineIsRefusedBeforeAnyConnection) {
  // The list and the installers carry the token and code that runs with
  // full rights: "http://" only to this machine, the test server's case.
  settings.OTA.URL = "http://updates.example.invalid";
  auto list = client("t").GetUpdates(Context());
  ASSERT_FALSE(list.ok());
  EXPECT_NE(errorText(list.error()).find("https://"), std::string::npos) << errorText(list.error());
  EXPECT_NE(errorText(list.error()).find("сервер обновлений"), std::string::npos) << errorText(list.error());
  EXPECT_TRUE(time->sleeps().empty()) << "a refused address is not retried";

  // An installer link of the list is held to the same rule.
  settings.OTA.URL = server->baseUrl();
  const auto target = folder / "noxa-setup.exe";
  // The base address is valid again here, so the refusal can only come from the link passed to
  // GetFile.
  auto refused = client().GetFile(Context(), "http://files.example.invalid/noxa-setup.exe", target, 0);
  ASSERT_TRUE(refused);
  EXPECT_NE(errorText(refused).find("https://"), std::string::npos) << errorText(refused);
  // downloadFromStart creates the target before it sends the request, so a refused address leaves
  // an empty file behind.
  EXPECT_TRUE(readFileText(target).empty());
}

TEST_F(OtaClientTest, ARedirectToPlainHttpOnAnotherMachineIsRefusedBeforeAnyConnection) {
  // The list and the installers are held to the same rule on every hop:
  // the HTTPS server's 302 to another machine's plain HTTP is not followed.
  const std::string away = "http://" + Plix10::Services::Testing::unresolvableHost();
  server->list({CannedAnswer{302, {{"Location", away + Testing::kApplicationsPath}}, ""}});
  auto list = client("t").GetUpdates(Context());
  ASSERT_FALSE(list.ok());
  const std::string text = errorText(list.error());
  EXPECT_NE(text.find("сервер обновлений: адрес \"" + away + Testing::kApplicationsPath + "\" отклонён"),
            std::string::npos)
      << text;
  // Only the first hop reached the server; the refusal fell on the redirect's target.
  EXPECT_EQ(server->requestsTo(Testing::kApplicationsPath).size(), 1u);
  EXPECT_TRUE(time->sleeps().empty()) << "a refused redirect is not retried";

  server->server().script("GET", "/noxa-setup.exe",
                          {CannedAnswer{302, {{"Location", away + "/noxa-setup.exe"}}, "moved"}});
  const auto target = folder / "noxa-setup.exe";
  auto refused = client().GetFile(Context(), server->url("/noxa-setup.exe"), target, 0);
  ASSERT_TRUE(refused);
  EXPECT_NE(errorText(refused).find("отклонён"), std::string::npos) << errorText(refused);
  EXPECT_TRUE(readFileText(target).empty());

  // A redirect that stays on HTTPS is followed.
  server->list({CannedAnswer{302, {{"Location", std::string(Testing::kApplicationsPath) + "?moved=1"}}, ""},
                answer(200, kOneEntry)});
  auto followed = client("t").GetUpdates(Context());
  ASSERT_TRUE(followed.ok()) << errorText(followed.error());
  EXPECT_EQ(followed->Data.size(), 1u);
  // Both hops go to the same path, so the last recorded request is the one that followed the
  // redirect, and its query proves it. The Location has no host, which keeps it on the same HTTPS
  // server.
  EXPECT_EQ(server->requestsTo(Testing::kApplicationsPath).back().query, "moved=1");
}

TEST_F(OtaClientTest, DownloadsFromTheStartAndResumes) {
  const std::string bytes = bytesOf(300000);
  server->file("/files/noxa-setup.exe", bytes);
  const auto target = folder / "noxa-setup.exe";

  ASSERT_FALSE(client().GetFile(Context(), server->url("/files/noxa-setup.exe"), target, 0));
  // Compared inside EXPECT_TRUE, which keeps 300000 binary bytes out of a failure message.
  EXPECT_TRUE(readFileText(target) == bytes);

  // A partial file resumes at the offset with a Range request.
  std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes.substr(0, 120000) << "garbage-tail";
  // The file is 120012 bytes long by now, but the offset passed in counts, not the file's size:
  // the twelve stale bytes are overwritten by the first ones received.
  ASSERT_FALSE(client().GetFile(Context(), server->url("/files/noxa-setup.exe"), target, 120000));
  EXPECT_TRUE(readFileText(target) == bytes);
  const auto requests = server->requestsTo("/files/noxa-setup.exe");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.count("Range"), 0u);
  EXPECT_EQ(requests[1].header("Range"), "bytes=120000-");
  // Downloads never carry the token.
  EXPECT_EQ(requests[1].headers.count("Authorization"), 0u);
}

TEST_F(OtaClientTest, ResumeOfAMissingFileFallsBackToAFullDownload) {
  const std::string bytes = bytesOf(5000);
  server->file("/f.exe", bytes);
  const auto target = folder / "f.exe";
  ASSERT_FALSE(client().GetFile(Context(), server->url("/f.exe"), target, 4096));
  EXPECT_TRUE(readFileText(target) == bytes);
  EXPECT_EQ(server->requestsTo("/f.exe").size(), 1u);  // nothing to resume: no ranged request
}

TEST_F(OtaClientTest, WholeAnswerToAResumeIsWrittenFromTheFirstByte) {
  // A server that ignores Range and sends the whole file with 200.
  const std::string bytes = bytesOf(5000);
  WholeFileServer whole(bytes);
  settings.OTA.URL = whole.baseUrl();
  const auto target = folder / "f.exe";
  std::ofstream(target, std::ios::binary) << std::string(4000, 'z');
  // Written at the offset, the 5000 bytes would give a file of 8000 with 3000 leading z's. The
  // server answers a single connection, so the ranged request itself has to complete the file;
  // there is no second download to repair it.
  ASSERT_FALSE(client().GetFile(Context(), whole.baseUrl() + "/f.exe", target, 3000));
  EXPECT_TRUE(readFileText(target) == bytes);
  EXPECT_NE(whole.request().find("Range: bytes=3000-"), std::string::npos);
}

TEST_F(OtaClientTest, BodyLongerThanTheAnnouncedSizeIsCutOff) {
  const std::string bytes = bytesOf(300000);
  server->file("/big.exe", bytes);
  const auto target = folder / "big.exe";
  const auto error = client().GetFile(Context(), server->url("/big.exe"), target, 0, 1000);
  ASSERT_TRUE(error);
  EXPECT_NE(errorText(error).find("1000"), std::string::npos);
  // An upper bound, not an exact size: a piece that crosses the limit is dropped whole, so the
  // file may end below 1000.
  EXPECT_LE(std::filesystem::file_size(target), 1000u);

  // A resume counts the bytes already there.
  std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes.substr(0, 120000);
  // 180000 bytes are still to come but only 80000 fit under the limit, so the resume is cut off.
  // GetFile then downloads from the start, and that fails too, as 300000 is above 200000.
  EXPECT_TRUE(client().GetFile(Context(), server->url("/big.exe"), target, 120000, 200000));
  EXPECT_LE(std::filesystem::file_size(target), 200000u);

  // The announced size itself is no fault.
  ASSERT_FALSE(client().GetFile(Context(), server->url("/big.exe"), target, 0, 300000));
  EXPECT_TRUE(readFileText(target) == bytes);
  // Without a maxSize the default of -1 switches the length check off.
  ASSERT_FALSE(client().GetFile(Context(), server->url("/big.exe"), target, 0));
  EXPECT_TRUE(readFileText(target) == bytes);
}

TEST_F(OtaClientTest, ErrorAnswerWritesNothing) {
  server->server().script("GET", "/gone.exe", {answer(404, "<html>not found</html>", "text/html")});
  const auto target = folder / "gone.exe";
  const auto error = client().GetFile(Context(), server->url("/gone.exe"), target, 0);
  ASSERT_TRUE(error);
  EXPECT_NE(errorText(error).find("404"), std::string::npos);
  // The 404 page has a body, yet the target, already created, stays empty because the status is
  // judged before the first write.
  EXPECT_EQ(readFileText(target), "");
}

TEST_F(OtaClientTest, SlowBodyCompletesPastTheHeaderBound) {
  const std::string bytes = bytesOf(64 * 1024);
  // Eight pieces 300 ms apart take 2.4 s whatever the load, past the 2 s the
  // headers have here; the bound is wide enough for a slow machine to finish
  // the TLS handshake and the headers (they may wait for the first piece).
  server->file("/slow.exe", bytes, 8 * 1024, 300ms);
  const auto target = folder / "slow.exe";
  // Built by hand because client() allows 10 s, which a body of 2.4 s would not exceed, so the
  // test would prove nothing.
  Client slow(settings, "", "", log, Rest::RestOptions{time, 2s});
  ASSERT_FALSE(slow.GetFile(Context(), server->url("/slow.exe"), target, 0));
  EXPECT_TRUE(readFileText(target) == bytes);
}

TEST(GetURL, SortsTheQuery) {
  EXPECT_EQ(getURL("/api/v1.2/applications"), "/api/v1.2/applications");
  // The keys z, b, m come out as b, m, z, each with its value still attached.
  EXPECT_EQ(getURL("/a?z=1&b=2&m=3"), "/a?b=2&m=3&z=1");
}

}  // namespace
}  // namespace Nox::Noxu::OtaClient
