/*
 * Runs the mounted API on a real loopback server, with scripted HTTP servers in place of the
 * agent, the updater and two clouds, and compares answers, the settings file and the change
 * notices. The fixture writes a settings file that points at those servers; a test alters it with
 * storeSettings, and the next request must act on the new values. Folder provider, lock folder and
 * machine id are hooks for the whole process, set before each fixture test and undone after it.
 * The peer address is also taken from the fixture, so a loopback client can pass for a remote one.
 * Body decoding, password storage, credentials and address trimming are tested without a server.
 */
#include "trevo/cmd/gui/api/gui_api.h"

#include <condition_variable>

#include <gtest/gtest.h>
#include <httplib.h>

#include "services/platform/json_reader.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"
#include "trevo/cmd/gui/api/body_decoding.h"
#include "trevo/cmd/gui/api/file_server.h"
#include "trevo/cmd/gui/api/gui_password.h"
#include "trevo/cmd/gui/api/remote_access.h"
#include "trevo/cmd/gui/api/server_address.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/server/raw_peer_for_tests.h"
#include "trevo/pkg/server/request_line_rows_for_tests.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/config_lock.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/folders.h"

namespace Trevo::Gui {
namespace {

namespace fs = std::filesystem;
using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::Testing::closedPort;
using Plix10::Services::Testing::readFileText;
using Plix10::Services::Testing::ScriptedServer;

const char* const kJson = "application/json";

// What the settings-change notifier was called with; shared with the
// notifier, which may run in a thread that outlives the test.
struct Notices {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Settings::Settings> received;

  size_t count() {
    std::lock_guard lock(mutex);
    return received.size();
  }
  // The count is tested under the lock before the first wait, so a notice that came earlier is not
  // missed. Returns false when fewer have arrived after 30 seconds.
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return received.size() >= count; });
  }
};

// Text that does not parse becomes a string value, not a null one: a null value would answer each
// member with null and could hide the failure.
Json::Value json(const std::string& text) {
  auto parsed = Plix10::Services::parseJsonStrict(text);
  return parsed ? *parsed : Json::Value("<not json: " + text + ">");
}

class GuiApi : public ::testing::Test {
 protected:
  void SetUp() override {
    folder =
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder provider, like the two hooks below, holds for the whole process; TearDown has to
    // undo all three or the next test would inherit them.
    Shell::setFolderProvider(std::make_shared<Plix10::Services::FixedFolders>(folder));
    Settings::setConfigLockFolder(folder / "locks");
    // Comes back as "hwid" in the answer of /api/v1/info.
    Settings::setMachineIdSource([] { return std::string("hw-1"); });

    settingsFile = (folder / "config.yaml").string();
    Settings::Settings settings = Settings::defaultSettings();
    settings.installationId = "inst-1";
    settings.serverUrl = cloud.baseUrl();
    // The API finds its siblings by these ports: requests for "qas" arrive at the agent and those
    // for "qu" at the updater.
    settings.agent.restPort = agent.port();
    settings.updater.restPort = updater.port();
    ASSERT_EQ(Settings::SetSettings(settingsFile, settings), nullptr);

    Service::ServiceValues values;
    values.serviceType = "gui";
    values.settingsFile = settingsFile;
    values.dataDir = folder;
    // Captures its own copy of the shared pointer instead of the fixture, so a notifier still
    // running after the test keeps the record alive.
    values.settingsChangeNotify = [notices = notices](const Settings::Settings& s, const Context&) {
      std::lock_guard lock(notices->mutex);
      notices->received.push_back(s);
      notices->changed.notify_all();
      return Error();
    };
    server = std::make_unique<Server::ApiServer>(Service::newServiceContext(Context(), values));
    server->setApiAccessCheck(remoteAccessCheck(folder));
    // An empty peer leaves the connection's real address in force. The lock is needed because
    // requests are handled while the test's thread may set the peer.
    server->setPeerAddressSource([this](const httplib::Request& request) {
      std::lock_guard lock(peerMutex);
      return peer.empty() ? request.remote_addr : peer;
    });
    GuiApiOptions options;
    options.programFile = folder / "program";
    // The temporary stream closes at the end of the statement, so the content is complete on disk
    // before a request hashes it.
    std::ofstream(options.programFile) << "program";
    // Replaces the default, which would end the test process itself.
    options.shutdownNow = [this] { shutdowns++; };
    mountGuiApi(*server, options);
    fs::create_directories(folder / "static");
    std::ofstream(folder / "static" / "index.html") << "<html>app</html>";
    FileServer(*server, "/", folder / "static");
    auto bound = server->start("127.0.0.1", 0);
    ASSERT_TRUE(bound);
    port = *bound;
  }
  void TearDown() override {
    // Comes first, since requests use the hooks reset below and fields of the fixture. Some of
    // those fields, such as peerMutex and peer, are declared after the server and so are destroyed
    // before it.
    server->stop();
    Settings::setMachineIdSource(nullptr);
    Settings::setConfigLockFolder(std::nullopt);
    Shell::setFolderProvider(nullptr);
  }

  httplib::Client http() { return httplib::Client("127.0.0.1", port); }
  httplib::Result get(const std::string& path) { return http().Get(path); }
  // A null type names no content type to the client, for the tests of bodies that must not be
  // decoded.
  httplib::Result post(const std::string& path, const std::string& body, const char* type = kJson) {
    return type ? http().Post(path, body, type) : http().Post(path, httplib::Headers{}, body, "");
  }
  // Dereferences the result unchecked, so the settings file must be readable.
  Settings::Settings stored() const { return *Settings::GetSettings(settingsFile); }
  // Reads, changes and writes the whole record, so the fields a test does not name keep their
  // values.
  void storeSettings(const std::function<void(Settings::Settings&)>& change) {
    auto settings = stored();
    change(settings);
    ASSERT_EQ(Settings::SetSettings(settingsFile, settings), nullptr);
  }
  // The address comes from a block reserved for documentation, so it is not loopback. It stays in
  // force until the test ends.
  void actAsRemotePeer() {
    std::lock_guard lock(peerMutex);
    peer = "192.0.2.7";
  }

  fs::path folder;
  std::string settingsFile;
  ScriptedServer agent, updater, cloud, otherCloud;
  std::shared_ptr<Notices> notices = std::make_shared<Notices>();
  std::unique_ptr<Server::ApiServer> server;
  int port = 0;
  // Atomic because the hook counts while a request is served, and the test reads it from its own
  // thread.
  std::atomic<int> shutdowns{0};
  std::mutex peerMutex;
  std::string peer;
};

TEST_F(GuiApi, VersionsAndServiceInformationNullOrEmptyForASiblingThatIsDown) {
  agent.script(
      "GET", "/api/v1/service_info",
      {{200,
        {},
        R"({"service_version":"2.0","driver_version":"10.1","executable_path":"/a","executable_hash":"aa"})"}});
  // With a port on which nothing listens, the updater counts as down while the agent still
  // answers.
  storeSettings([](Settings::Settings& s) { s.updater.restPort = closedPort(); });

  auto own = get("/api/v1/service_info");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  EXPECT_EQ(json(own->body)["service_version"], "1.1.1");
  EXPECT_EQ(json(own->body)["executable_path"], (folder / "program").string());
  EXPECT_EQ(json(own->body)["executable_hash"].asString().size(), 64u);

  auto versions = get("/api/v1/versions");
  ASSERT_TRUE(versions);
  EXPECT_EQ(versions->status, 200);
  // Compared as raw text, which pins the order of members, the null for the updater and the
  // closing line end. The agent's driver_version and executable_path must not appear here.
  EXPECT_EQ(versions->body, std::string(R"({"qas":{"service_version":"2.0","executable_hash":"aa"},"qu":null,)") +
                                R"("qg":{"service_version":"1.1.1","executable_hash":")" +
                                json(own->body)["executable_hash"].asString() + "\"}}\n");

  // The updater is still down from before, so now both siblings are. This route then answers with
  // empty strings and fail_status false, where /versions has null.
  storeSettings([](Settings::Settings& s) { s.agent.restPort = closedPort(); });
  auto infos = get("/api/v1/get_srvs_infos");
  ASSERT_TRUE(infos);
  EXPECT_EQ(infos->status, 200);
  const Json::Value record = json(infos->body);
  for (const char* key : {"qas", "qu"}) {
    EXPECT_EQ(record[key]["service_version"], "") << key;
    EXPECT_EQ(record[key]["fail_status"], false) << key;
  }
  EXPECT_EQ(record["qg"]["service_version"], "1.1.1");
  EXPECT_EQ(record["qg"]["cloud_connection_err"], "");
}

TEST_F(GuiApi, AProgramFileThatCannotBeReadAnswers500BeforeAnythingElse) {
  // Removed after the routes were mounted, so the 500 shows that the file is read when a request
  // comes, not once at the start.
  fs::remove(folder / "program");
  for (const char* path : {"/api/v1/service_info", "/api/v1/version", "/api/v1/versions", "/api/v1/get_srvs_infos"}) {
    auto answer = get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500) << path;
    EXPECT_NE(json(answer->body)["error_text"].asString().find("program"), std::string::npos) << path;
  }
  // The service's own file is tried before the siblings are asked, so the agent must have seen
  // nothing.
  EXPECT_TRUE(agent.requests().empty());
}

TEST_F(GuiApi, TasksArePassedOnWithSortedQueryAndUnknownMembersDropped) {
  updater.script(
      "GET", "/api/v1/tasks",
      {{200, {}, R"({"tasks":[{"task_id":7,"status":1,"secret":"x"}],"offset":2,"limit":5,"count":9,"extra":1})"}});
  // The query is decoded, sorted by name and encoded anew: offset, limit, a becomes a, limit,
  // offset, and "b%20c" becomes "b+c".
  auto page = get("/api/v1/tasks/qu?offset=2&limit=5&a=b%20c");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The task's "secret" and the page's "extra" are gone, while the known members keep their
  // values.
  EXPECT_EQ(page->body, "{\"tasks\":[{\"task_id\":7,\"status\":1}],\"offset\":2,\"limit\":5,\"count\":9}\n");
  ASSERT_EQ(updater.requests().size(), 1u);
  EXPECT_EQ(updater.requests()[0].query, "a=b+c&limit=5&offset=2");

  // "qg" is the key of this service's own record, yet it has no tasks to pass on and is refused
  // just like the unknown "nope".
  for (const char* path : {"/api/v1/tasks/qg", "/api/v1/task_cancel/qg", "/api/v1/tasks/nope"}) {
    auto refused = get(path);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << path;
    EXPECT_EQ(refused->body, "{\"error_text\":\"invalid service\"}\n") << path;
  }
}

TEST_F(GuiApi, TaskCancellationPassesTheSiblingsErrorOn) {
  updater.script("GET", "/api/v1/task_cancel", {{500, {}, R"({"error_text":"strconv.ParseInt: invalid"})"}});
  // A sibling's "null" on success must reach the caller as an empty JSON string.
  agent.script("GET", "/api/v1/task_cancel", {{200, {}, "null"}});

  auto failed = get("/api/v1/task_cancel/qu?id=abc");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  // The sibling's error_text is passed on behind a prefix that says which service failed.
  EXPECT_EQ(json(failed->body)["error_text"], "ошибка Updater Service - strconv.ParseInt: invalid");

  auto done = get("/api/v1/task_cancel/qas?id=3");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  EXPECT_EQ(done->body, "\"\"\n");
  EXPECT_EQ(agent.requests().back().query, "id=3");

  storeSettings([](Settings::Settings& s) { s.agent.restPort = closedPort(); });
  auto down = get("/api/v1/tasks/qas");
  ASSERT_TRUE(down);
  EXPECT_EQ(down->status, 500);
  // The wording of a failed connection is left open; it only must not be empty.
  EXPECT_FALSE(json(down->body)["error_text"].asString().empty());
}

TEST(BodyDecoding, OnlyJsonContentTypesAreDecoded) {
  const std::string refused = "render: unable to automatically decode the request content type";
  struct Case {
    const char* contentType;
    bool decoded;
  } cases[] = {
      {"application/json", true}, {"application/json; charset=utf-8", true},
      {"Text/JavaScript", true},  {"", false},
      {"text/plain", false},      {"application/xml", false},
      {"text/xml", false},        {"application/x-www-form-urlencoded", false},
  };
  // The body is valid JSON each time, so the type alone decides. Letter case and parameters do not
  // matter: "Text/JavaScript" and "application/json; charset=utf-8" are decoded, while an empty
  // type is refused.
  for (const auto& c : cases) {
    auto body = decodeBody(c.contentType, R"({"url":"x"})");
    EXPECT_EQ(bool(body), c.decoded) << c.contentType;
    if (!body) {
      EXPECT_EQ(Plix10::Services::errorText(body.error()), refused) << c.contentType;
    }
  }
  // With an accepted type, the body must still be a complete JSON object: an array and a cut-off
  // text are both refused.
  EXPECT_FALSE(decodeBody(kJson, "[1]"));
  EXPECT_FALSE(decodeBody(kJson, "{"));
}

TEST_F(GuiApi, ARequestWithoutContentTypeIs400AndChangesNothing) {
  const std::string before = readFileText(settingsFile);
  auto check = post("/api/v1/check_server_connection", R"({"url":"x"})", nullptr);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 400);
  EXPECT_EQ(json(check->body)["error_text"], "render: unable to automatically decode the request content type");

  auto login = post("/api/v1/login", R"({"login":"a","password":"b"})", "text/plain");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 400);
  // The login route reports even an undecodable body in its own answer form, with a "result"
  // member.
  EXPECT_EQ(json(login->body)["result"], "failed");

  // Here the type is right but the JSON breaks off, so the refusal comes from parsing.
  auto config = post("/api/v1/config", R"({"server_url":)");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status, 400);
  EXPECT_EQ(readFileText(settingsFile), before);
  EXPECT_TRUE(cloud.requests().empty());
  EXPECT_EQ(notices->count(), 0u);
}

TEST_F(GuiApi, LoginTrimsTheAddressStoresProtectedValuesAndNotifiesOnlyOnChange) {
  cloud.script("POST", "/api/v1/user/auth", {{200, {}, R"({"token":"tok-1"})"}});
  // The address goes out with spaces around it and a closing "/", and has to be stored as the
  // plain base address.
  const std::string body =
      R"({"login":"cashier","password":"pw-secret","server_url":"  )" + cloud.baseUrl() + R"(/ "})";
  auto first = post("/api/v1/login", body);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "{\"result\":\"ok\",\"error_text\":\"\"}\n");
  ASSERT_EQ(cloud.requests().size(), 1u);
  EXPECT_EQ(cloud.requests()[0].path, "/api/v1/user/auth");
  const Json::Value sent = json(cloud.requests()[0].body);
  EXPECT_EQ(sent["login"], "cashier");
  EXPECT_EQ(sent["uuid"], "inst-1");

  const auto saved = stored();
  EXPECT_EQ(saved.serverUrl, cloud.baseUrl());
  EXPECT_EQ(saved.client.token, "tok-1");
  EXPECT_EQ(saved.client.password, "pw-secret");
  // The values read back above must not stand in the file as plain text.
  const std::string text = readFileText(settingsFile);
  EXPECT_EQ(text.find("pw-secret"), std::string::npos);
  EXPECT_EQ(text.find("tok-1"), std::string::npos);
  // The notice may come after the answer, so the test waits for it before comparing counts.
  ASSERT_TRUE(notices->waitFor(1));

  // The same login again with the same token: nothing is written and no
  // one is told.
  auto again = post("/api/v1/login", R"({"login":"cashier","password":"pw-secret","server_url":""})");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  // The empty server_url falls back to the stored address, so the cloud is asked a second time,
  // gives the same token, and the file stays the same to the byte.
  EXPECT_EQ(readFileText(settingsFile), text);
  EXPECT_EQ(cloud.requests().size(), 2u);
  EXPECT_EQ(notices->count(), 1u);
}

TEST_F(GuiApi, ALoginKeepsAChangeAnotherServiceMadeWhileItRan) {
  // Another service writes the file while the cloud answers the login.
  cloud.handle("POST", "/api/v1/user/auth", [this](const Plix10::Services::Testing::RecordedRequest&) {
    auto settings = stored();
    settings.queryTasksTimeout = 77;
    EXPECT_EQ(Settings::SetSettings(settingsFile, settings), nullptr);
    return Plix10::Services::Testing::CannedAnswer{200, {}, R"({"token":"tok-2"})"};
  });
  auto answer = post("/api/v1/login", R"({"login":"cashier","password":"pw"})");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  const auto saved = stored();
  EXPECT_EQ(saved.queryTasksTimeout, 77);
  EXPECT_EQ(saved.client.token, "tok-2");
}

TEST_F(GuiApi, ARefusedLoginIs401AndWritesNothing) {
  cloud.script("POST", "/api/v1/user/auth", {{401, {}, "{}"}});
  const std::string before = readFileText(settingsFile);
  auto refused = post("/api/v1/login", R"({"login":"cashier","password":"wrong"})");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  // The cloud's body is an empty object, so this message is not taken from it.
  EXPECT_EQ(refused->body, "{\"result\":\"failed\",\"error_text\":\"введен неверный логин или пароль\"}\n");
  EXPECT_EQ(readFileText(settingsFile), before);
  EXPECT_EQ(notices->count(), 0u);
}

// The web GUI listens on every interface: what a remote peer sends in
// chunks is bounded as what a local one sends.
TEST_F(GuiApi, AChunkedBodyThatNoRouteTakesIsNeverReadAlsoFromARemotePeer) {
  actAsRemotePeer();
  // 300 shifted by 20 bits is 314,572,800 bytes. The limit below is a quarter of that, 75 MiB,
  // which leaves room for what socket buffers take in before the refusal arrives.
  const size_t total = 300u << 20;
  for (const char* path : {"/index.html", "/api/v1/login", "/api/v1/config"}) {
    const auto outcome = Server::Testing::sendChunkedUntilAnswered(
        port, std::string("POST ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n",
        total);
    // Only the class of the status is fixed, since the static path and the API routes may refuse
    // for different reasons.
    EXPECT_EQ(outcome.answer.rfind("HTTP/1.1 4", 0), 0u) << path << ": " << outcome.answer.substr(0, 200);
    EXPECT_LT(outcome.sent, total / 4) << path << ": the server read the body whole";
  }
  // A normal request afterwards shows that the server still works.
  EXPECT_EQ(get("/")->status, 200);
}

TEST_F(GuiApi, ALogoutWithoutALengthIsAnsweredAtOnce) {
  // Two requests go out together, the first with neither a length nor chunks. A server waiting for
  // a body would hang or take the GET as that body. "Connection: close" on the second marks where
  // the exchange ends.
  const std::string answer =
      Server::Testing::exchange(port,
                                "POST /api/v1/logout HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                                "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("{\"result\":\"ok\",\"error_text\":\"\"}\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("<html>app</html>"), std::string::npos) << "the next request: " << answer;
}

// The request lines that every service answers alike, the log line of a
// login whose name carries a line end, another method on a route's path
// and the static files, which keep their own answers.
TEST_F(GuiApi, RequestTargetsMethodsAndTheirLogLines) {
  // Set up before any request is sent, so the lines of all rows can be found in it.
  Log::CapturedLog log;
  cloud.script("POST", "/api/v1/user/auth", {{401, {}, "{}"}});
  auto rows = Server::Testing::requestLineRows("/api/v1/version");
  const std::string request = std::string(" HTTP/1.1\r\n") + Server::Testing::kHost + "\r\n";
  // In the raw string "\r\n" is a JSON escape, so the parsed name holds a real line end. The log
  // must show it as visible backslash sequences; written as is, the rest of the name would look
  // like a log line of its own.
  const std::string login = R"({"login":"a\r\n2026 WARN  forged","password":"pw"})";
  rows.push_back({"a login whose name carries a line end",
                  std::string("POST /api/v1/login HTTP/1.1\r\n") + Server::Testing::kHost +
                      "Content-Type: application/json\r\nContent-Length: " + std::to_string(login.size()) + "\r\n\r\n" +
                      login,
                  "401", false, "Авторизация в облаке: логин a\\r\\n2026 WARN  forged", true});
  // The path exists for other methods, so the answer is 405 and names them in Allow.
  rows.push_back(
      {"the address asked with PUT", "PUT /api/v1/config" + request, "405", false, "", true, "Allow: GET, HEAD, POST"});
  rows.push_back({"the absolute form of the application", "GET http://127.0.0.1/" + request, "200", false,
                  "127.0.0.1 GET / 200", true});
  // A static path has no route for POST, and the answer is 404 rather than 405.
  rows.push_back({"a body to a static file",
                  std::string("POST /index.html HTTP/1.1\r\n") + Server::Testing::kHost + "Content-Length: 2\r\n\r\n{}",
                  "404", true, "", false});
  Server::Testing::expectRequestLineRows(port, *log, "/api/v1/version", rows);
}

TEST_F(GuiApi, LogoutWithNobodyLoggedInWritesEmptyKeysAndNotifies) {
  auto answer = post("/api/v1/logout", "");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "{\"result\":\"ok\",\"error_text\":\"\"}\n");
  // The keys were empty already, yet the logout still tells of a change, unlike a repeated login.
  // The count is read without waiting, so the notice has to arrive before the answer.
  EXPECT_EQ(notices->count(), 1u);

  // The order is token, login, password.
  storeSettings([](Settings::Settings& s) { s.client = {"t", "cashier", "p"}; });
  ASSERT_TRUE(post("/api/v1/logout", ""));
  const auto saved = stored();
  EXPECT_EQ(saved.client.token, "");
  EXPECT_EQ(saved.client.login, "");
  EXPECT_EQ(saved.client.password, "");
  EXPECT_EQ(notices->count(), 2u);
  auto info = get("/api/v1/info");
  ASSERT_TRUE(info);
  // "uuid" is the installation id from the settings. After the logout the login is empty and
  // is_authorized is false.
  EXPECT_EQ(info->body, "{\"uuid\":\"inst-1\",\"hwid\":\"hw-1\",\"login\":\"\",\"is_authorized\":false}\n");
}

TEST_F(GuiApi, ConfigKeepsCredentialsOnlyForTheSameServer) {
  auto config = get("/api/v1/config");
  ASSERT_TRUE(config);
  EXPECT_EQ(json(config->body)["server_url"], cloud.baseUrl());
  EXPECT_EQ(json(config->body)["default_server_url"], Settings::defaultServerUrl());

  struct Case {
    std::string stored, posted;
    bool keepsCredentials;
  } cases[] = {
      {cloud.baseUrl(), cloud.baseUrl() + "/", true},
      {"https://cloud.example:443", "cloud.example", true},
      {"https://cloud.example", "HTTPS://Cloud.Example/path", true},
      {"https://cloud.example", "http://cloud.example", false},
      {"https://cloud.example", "https://cloud.example:8443", false},
      {"https://cloud.example", "evil.example", false},
      {"https://cloud.example", "", false},
  };
  for (const auto& c : cases) {
    storeSettings([&](Settings::Settings& s) {
      s.serverUrl = c.stored;
      s.client = {"tok", "cashier", "pw"};
    });
    auto answer = post("/api/v1/config", "{\"server_url\":\"" + c.posted + "\"}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "{\"error_text\":\"\"}\n");
    const auto saved = stored();
    // Stored as given; the reader adds the scheme.
    EXPECT_EQ(saved.serverUrl, Settings::withScheme(c.posted)) << c.posted;
    if (!c.posted.empty()) {
      EXPECT_NE(readFileText(settingsFile).find("server_url: " + c.posted + "\n"), std::string::npos);
    }
    EXPECT_EQ(saved.client.login, c.keepsCredentials ? "cashier" : "") << c.posted;
    EXPECT_EQ(saved.client.password, c.keepsCredentials ? "pw" : "") << c.posted;
    EXPECT_EQ(saved.client.token, c.keepsCredentials ? "tok" : "") << c.posted;
  }
  // One notice for each of the seven posts, also for those that kept the credentials.
  EXPECT_EQ(notices->count(), std::size(cases));
}

TEST_F(GuiApi, ServerCheckSendsStoredCredentialsOnlyToTheStoredServer) {
  storeSettings([](Settings::Settings& s) { s.client = {"tok", "cashier", "pw-secret"}; });
  cloud.script("POST", "/api/v1/user/auth", {{200, {}, R"({"token":"t2"})"}});
  auto own = post("/api/v1/check_server_connection", "{\"url\":\"" + cloud.baseUrl() + "\"}");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->body, "{\"status\":\"ok\",\"error_text\":\"\"}\n");
  // The stored address gets one request, and it carries the stored password.
  ASSERT_EQ(cloud.requests().size(), 1u);
  EXPECT_EQ(json(cloud.requests()[0].body)["password"], "pw-secret");

  struct Case {
    int status;
    std::string expected;
  } cases[] = {{200, "ok"}, {400, "ok"}, {401, "ok"}, {404, "error"}};
  // Even 400 and 401 count as a working server, since the login route answered there; 404 says
  // that there is no such route. The API's own status stays 200, and the result is in the body.
  for (const auto& c : cases) {
    otherCloud.script("POST", "/api/v1/user/auth", {{c.status, {}, "{}"}});
    auto answer = post("/api/v1/check_server_connection", "{\"url\":\"" + otherCloud.baseUrl() + "\"}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(json(answer->body)["status"], c.expected) << c.status;
    if (c.expected == "error") {
      EXPECT_EQ(json(answer->body)["error_text"], "error while auth (status code = 404)");
    }
  }
  // The other server must get neither password nor login, and an empty installation id.
  for (const auto& request : otherCloud.requests()) {
    EXPECT_EQ(request.body.find("pw-secret"), std::string::npos);
    EXPECT_EQ(request.body.find("cashier"), std::string::npos);
    EXPECT_EQ(json(request.body)["uuid"], "");
  }
  // The check got the token "t2" from the stored server but must not save it.
  EXPECT_EQ(stored().client.token, "tok");
}

TEST_F(GuiApi, ServerPingReportsTheTokenCheck) {
  storeSettings([](Settings::Settings& s) { s.client = {"tok", "cashier", "pw"}; });
  cloud.script("GET", "/api/v1/user/check_token", {{200, {}, "{}"}});
  auto ok = post("/api/v1/server_ping", "");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body, "{\"status\":\"ok\",\"error_text\":\"\"}\n");
  // The stored token travels in the header behind the word "JWT".
  EXPECT_EQ(cloud.requests().back().header("Authorization"), "JWT tok");

  cloud.script("GET", "/api/v1/user/check_token", {{403, {}, "{}"}});
  auto refused = post("/api/v1/server_ping", "");
  ASSERT_TRUE(refused);
  // The ping itself succeeded in finding out, so the cloud's 403 shows up only in the body.
  EXPECT_EQ(refused->status, 200);
  EXPECT_EQ(refused->body, "{\"status\":\"error\",\"error_text\":\"invalid http status code (403)\"}\n");
}

TEST_F(GuiApi, ControlRoutesAnswerLoopbackPeers) {
  auto changed = post("/api/v1/settings_changed", "");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "{\"error_text\":\"\"}\n");
  get("/api/v1/service_shutdown");
  // The answer is not looked at, since the real hook would give none; the count shows that the
  // route reached the hook.
  EXPECT_EQ(shutdowns.load(), 1);
}

TEST_F(GuiApi, ARemotePeerWithoutPasswordReachesOnlyWhatChangesNothing) {
  actAsRemotePeer();
  // Reading is open to a remote peer while no password is set, also under the path with the
  // ".json" ending.
  for (const char* path : {"/api/v1/info", "/api/v1/config", "/api/v1/version", "/api/v1/service_info.json"}) {
    auto answer = get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << path;
  }
  const std::string before = readFileText(settingsFile);
  for (const char* path :
       {"/api/v1/logout", "/api/v1/config", "/api/v1/login", "/api/v1/settings_changed", "/api/v1/server_ping"}) {
    auto answer = post(path, "{}");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403) << path;
    EXPECT_EQ(answer->body, "{\"error_text\":\"доступ запрещён\"}\n") << path;
  }
  // Both are GET requests but have an effect, so the refusal cannot rest on the method alone.
  for (const char* path : {"/api/v1/service_shutdown", "/api/v1/task_cancel/qu?id=1"}) {
    auto answer = get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 403) << path;
  }
  EXPECT_EQ(shutdowns.load(), 0);
  // A 403 alone would not prove that nothing was done first, hence the comparison of the file and
  // the shutdown count.
  EXPECT_EQ(readFileText(settingsFile), before);
  auto page = get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<html>app</html>");
}

TEST_F(GuiApi, ARemotePeerNeedsTheGuiPasswordOnceOneIsSet) {
  // The colon is deliberate: Basic credentials join name and password with one, and the password
  // has to survive the split whole.
  ASSERT_EQ(storeGuiPassword(folder, "s3cret:pass"), nullptr);
  actAsRemotePeer();

  auto anonymous = get("/api/v1/info");
  ASSERT_TRUE(anonymous);
  // The same route answers 200 to a remote peer while no password is set.
  EXPECT_EQ(anonymous->status, 401);
  EXPECT_EQ(anonymous->get_header_value("WWW-Authenticate"), "Basic realm=\"Quen Trevo GUI\"");

  auto wrong = http();
  wrong.set_basic_auth("admin", "guess");
  auto refused = wrong.Post("/api/v1/logout", "", kJson);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);

  auto right = http();
  // Any user name will do; only the password is compared.
  right.set_basic_auth("anyone", "s3cret:pass");
  auto logout = right.Post("/api/v1/logout", "", kJson);
  ASSERT_TRUE(logout);
  EXPECT_EQ(logout->status, 200);
  // The control routes stay the loopback's whatever the password.
  auto shutdown = right.Get("/api/v1/service_shutdown");
  ASSERT_TRUE(shutdown);
  // 403 and not 401: the password was right, and no other would help.
  EXPECT_EQ(shutdown->status, 403);
  EXPECT_EQ(shutdowns.load(), 0);
  auto page = get("/index.html");
  // Static pages stay open without the password. The 301 is the file server's usual redirect from
  // index.html to its folder.
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 301);
}

TEST(GuiPassword, StoredAsABcryptHashOfMode0600AndRemovedByAnEmptyPassword) {
  const auto folder = Plix10::Services::Testing::freshTestFolder("gui-password");
  ASSERT_EQ(storeGuiPassword(folder, "pw"), nullptr);
  const auto hash = storedGuiPasswordHash(folder);
  ASSERT_TRUE(hash);
  // "$2b$" is the version mark at the start of a bcrypt hash.
  EXPECT_EQ(hash->rfind("$2b$", 0), 0u);
  // The mask keeps the permission bits of owner, group and others, so any right beyond the owner's
  // reading and writing fails.
  EXPECT_EQ(fs::status(folder / kGuiPasswordFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(passwordMatches("pw", *hash));
  EXPECT_FALSE(passwordMatches("pW", *hash));
  // An empty password never opens a folder that has one stored; given to storeGuiPassword, it
  // removes the file and leaves no hash to read.
  EXPECT_FALSE(passwordMatches("", *hash));
  ASSERT_EQ(storeGuiPassword(folder, ""), nullptr);
  EXPECT_FALSE(fs::exists(folder / kGuiPasswordFile));
  EXPECT_FALSE(storedGuiPasswordHash(folder));
}

TEST(RemoteAccess, BasicCredentials) {
  EXPECT_EQ(basicPassword("Basic dXNlcjpwYXNz"), "pass");  // user:pass
  // The scheme's letter case does not matter, and the split is at the first colon: the user is
  // empty and the password is "a:b".
  EXPECT_EQ(basicPassword("basic OmE6Yg=="), "a:b");       // :a:b
  EXPECT_FALSE(basicPassword(""));
  // The data is the same as in the first line, so it is the scheme that is refused.
  EXPECT_FALSE(basicPassword("Bearer dXNlcjpwYXNz"));
  EXPECT_FALSE(basicPassword("Basic bm9jb2xvbg=="));  // nocolon
  EXPECT_FALSE(basicPassword("Basic !!!"));
  // Padding only at the end, at most two: "====" once made a length
  // below zero and "=" inside read as data.
  for (const char* padded : {"Basic ====", "Basic A===", "Basic OmE6Yg==OmE6", "Basic OmE=Yg=="})
    EXPECT_FALSE(basicPassword(padded)) << padded;
}

TEST(ServerAddress, LoginTrimming) {
  // Spaces, tabs, slashes and backslashes go from both ends, in whatever mix they come, while the
  // "//" after the scheme stays. An address made up of nothing else, such as " / ", ends up empty.
  EXPECT_EQ(trimServerAddress("  https://cloud.example/ \t"), "https://cloud.example");
  EXPECT_EQ(trimServerAddress("\\//cloud.example//\\"), "cloud.example");
  EXPECT_EQ(trimServerAddress(" / "), "");
  EXPECT_EQ(trimServerAddress(""), "");
}

}  // namespace
}  // namespace Trevo::Gui
