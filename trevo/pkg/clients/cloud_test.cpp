/*
 * Tests the cloud client and the workers built on it against a scripted HTTPS server on this
 * machine, with a fake clock in place of real waits. The Cloud fixture gives each test its own
 * folder, settings file, task storage and service context, and points the process-wide folder,
 * lock and machine id sources at test values. A test scripts the server's answers, runs a call
 * through api() or one worker round, then compares the recorded requests, the stored settings, the
 * storage and the captured log. The later tests follow a transaction from its arrival to the
 * sending of its results.
 */
#include <condition_variable>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "services/platform/json_reader.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"
#include "trevo/pkg/clients/cloud_api.h"
#include "trevo/pkg/clients/cloud_workers.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/config_lock.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/folders.h"
#include "trevo/pkg/shell/service_status.h"
#include "trevo/pkg/storage/sqlite_storage.h"

namespace Trevo::Clients {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
using Plix10::Services::Testing::CannedAnswer;
using Plix10::Services::Testing::RecordedRequest;
using Plix10::Services::Testing::ScriptedServer;

// Made once per process and shared: the fixture's server presents these certificates and the
// client's caFile names their CA, so both sides must come from the same set.
const Plix10::Services::Testing::TestCertificates& certificates() {
  static const auto made =
      Plix10::Services::Testing::makeTestCertificates(Plix10::Services::Testing::freshTestFolder("trevo-cloud-ca"));
  return made;
}

// Query parameters of a recorded request.
std::map<std::string, std::string> parameters(const RecordedRequest& request) {
  // Values stay as sent, without percent-decoding, and a repeated name keeps its last value. For
  // "ack_task_id=12" the equals sign is at index 11, so the name is the first 11 characters and
  // the value "12"; a pair without an equals sign gets an empty value.
  std::map<std::string, std::string> out;
  std::stringstream query(request.query);
  std::string pair;
  while (std::getline(query, pair, '&')) {
    const auto equals = pair.find('=');
    out[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
  }
  return out;
}

// Matches on the path without the query string, which is recorded separately, and keeps the
// server's order, so index 0 is the earliest match.
std::vector<RecordedRequest> requestsTo(const ScriptedServer& server, const std::string& method,
                                        const std::string& path) {
  std::vector<RecordedRequest> found;
  for (const auto& request : server.requests())
    if (request.method == method && request.path == path) found.push_back(request);
  return found;
}

// Shared state for the tests below. The log capture is the first member, so it is built before the
// server, storage and context and destroyed after them.
class Cloud : public ::testing::Test {
 protected:
  // The process-wide sources are replaced before the settings are first written. No hardware id is
  // set in the settings here; the "hw-1" that tests expect in requests comes from the machine id
  // source.
  void SetUp() override {
    folder =
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Shell::setFolderProvider(std::make_shared<Plix10::Services::FixedFolders>(folder));
    Settings::setConfigLockFolder(folder / "locks");
    Settings::setMachineIdSource([] { return std::string("hw-1"); });
    // This status belongs to the process, so an error left by an earlier test would otherwise
    // still be there.
    Shell::serviceInfoErrors().setCloudConnectionErr({});

    settingsFile = (folder / "config.yaml").string();
    Settings::Settings settings = Settings::defaultSettings();
    settings.installationId = "inst-1";
    settings.serverUrl = cloud.baseUrl();
    settings.client = {"stored-token", "cashier", "pw-secret"};
    ASSERT_EQ(Settings::SetSettings(settingsFile, settings), nullptr);

    storage = Storage::NewSqlite3(folder / "updater_db.sqlite3", time);
    Service::ServiceValues values;
    values.serviceType = "updater";
    values.storage = storage;
    values.settingsFile = settingsFile;
    // The notifier runs in a thread of its own that may outlive the test.
    values.settingsChangeNotify = [notices = notices](const Settings::Settings& s, const Context&) {
      std::lock_guard lock(notices->mutex);
      notices->received.push_back(s);
      notices->changed.notify_all();
      return Error();
    };
    service = Service::newServiceContext(Context(), values);
    options.time = time;
    options.caFile = certificates().caCertificate.string();
  }
  // Undoes the process-wide overrides, which would otherwise point later tests at this test's
  // folder and machine id.
  void TearDown() override {
    Settings::setMachineIdSource(nullptr);
    Settings::setConfigLockFolder(std::nullopt);
    Shell::setFolderProvider(nullptr);
  }
  // Builds a new client on each call from the options as they are at that moment, so a test that
  // changes options.time must do so before calling api().
  CloudApi api(bool retry = true) { return CloudApi(settingsFile, retry, options); }
  Settings::Settings stored() const { return *Settings::GetSettings(settingsFile); }
  // The version and hash given here reappear in the statistics body that the worker test compares.
  ExchangeSetup setup() const {
    ExchangeSetup s;
    s.cloud = options;
    s.serviceVersion = "1.1.1";
    s.executableHash = "abc123";
    return s;
  }

  Log::CapturedLog log;
  ScriptedServer cloud{certificates()};
  fs::path folder;
  std::string settingsFile;
  // Records the requested waits, which lets tests compare retry delays exactly through sleeps().
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
  std::shared_ptr<Storage::Sqlite3> storage;
  Context service;
  CloudApiOptions options;

  // Filled by the notifier's thread and read by the test's thread, so received is accessed under
  // the mutex. It is held by shared_ptr, and the notifier has its own copy, because that thread
  // may still run when the fixture is gone.
  struct Notices {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Settings::Settings> received;
  };
  std::shared_ptr<Notices> notices = std::make_shared<Notices>();
};

// The body is compared as a whole string, so the order of the keys is fixed too, not just their
// values. The log has to show who logged in, but neither the password nor the token.
TEST_F(Cloud, LoginPostsTheInstallationAndAnswersTheToken) {
  cloud.script("POST", "/api/v1/user/auth", {CannedAnswer{200, {}, R"({"token":"new-token"})"}});
  auto token = api().Login(service, "cashier", "pw-secret", false);
  ASSERT_TRUE(token.ok()) << errorText(token.error());
  EXPECT_EQ(*token, "new-token");
  const auto sent = cloud.requests().at(0);
  EXPECT_EQ(sent.body, R"({"login":"cashier","password":"pw-secret","uuid":"inst-1","hard_id":"hw-1"})");
  EXPECT_EQ(sent.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(stored().client.token, "stored-token") << "nothing stored without the flag";

  EXPECT_TRUE(log->contains("cashier"));
  EXPECT_TRUE(log->contains("inst-1"));
  EXPECT_TRUE(log->contains("hw-1"));
  EXPECT_FALSE(log->contains("pw-secret"));
  EXPECT_FALSE(log->contains("new-token"));
}

// A 4xx is final at once, while a 5xx is repeated. With retry the login policy allows 4 attempts,
// so a lasting 500 gives 4 requests with waits of 1, 2 and 4 s; without retry a 502 gives 2
// requests and one wait of 1 s.
TEST_F(Cloud, LoginFailuresCarryTheirTextsAndRetryAsTheFlagSays) {
  const struct {
    int status;
    bool retry;
    std::string text;
    size_t requests;
    std::vector<std::chrono::nanoseconds> waits;
  } cases[] = {
      {401, true, "введен неверный логин или пароль", 1, {}},
      {403, true, "error while auth (status code = 403)", 1, {}},
      {500, true, "error while auth (status code = 500)", 4, {1s, 2s, 4s}},
      {502, false, "error while auth (status code = 502)", 2, {1s}},
  };
  for (const auto& c : cases) {
    // A server and a clock of its own per case let the request count and the waits start from
    // zero. The one scripted answer serves every attempt of the case.
    ScriptedServer own(certificates());
    auto s = stored();
    s.serverUrl = own.baseUrl();
    ASSERT_EQ(Settings::SetSettings(settingsFile, s), nullptr);
    own.script("POST", "/api/v1/user/auth", {CannedAnswer{c.status, {}, "{}"}});
    auto clock = std::make_shared<FakeTime>();
    options.time = clock;
    auto token = api(c.retry).Login(service, "cashier", "pw-secret", true);
    EXPECT_EQ(errorText(token.error()), c.text);
    EXPECT_EQ(own.requests().size(), c.requests) << c.status;
    EXPECT_EQ(clock->sleeps(), c.waits) << c.status;
  }
  // Login was called with store set, yet a failed login returns before the settings are written.
  EXPECT_EQ(stored().client.token, "stored-token");
  EXPECT_FALSE(log->contains("pw-secret"));
}

TEST_F(Cloud, AStoredLoginWritesTheSettingsAndNotifiesTheServices) {
  cloud.script("POST", "/api/v1/user/auth", {CannedAnswer{200, {}, R"({"token":"new-token"})"}});
  ASSERT_TRUE(api().Login(service, "other", "new-secret", true).ok());
  const auto s = stored();
  EXPECT_EQ(s.client.token, "new-token");
  EXPECT_EQ(s.client.login, "other");
  EXPECT_EQ(s.client.password, "new-secret");
  // The password reads back through the settings above but must not stand in the file as plain
  // text.
  EXPECT_EQ(Plix10::Services::Testing::readFileText(settingsFile).find("new-secret"), std::string::npos);

  // Login returns without waiting for the notifier's thread, so the notice may come before or
  // after this point. The predicate covers both, and the 30 s limit turns a missing notice into a
  // failure instead of a hang.
  std::unique_lock lock(notices->mutex);
  ASSERT_TRUE(notices->changed.wait_for(lock, 30s, [&] { return !notices->received.empty(); }));
  EXPECT_EQ(notices->received[0].client.token, "new-token");
}

// The expected sequence is a GET with the stored token answered by 401, a login with the stored
// credentials, then the same GET with the new token. The new token must also end up in the
// settings, so the next call starts with it.
TEST_F(Cloud, GetSendsTheStoredTokenAndLogsInOnceAgainOnRefusal) {
  cloud.script("GET", "/api/v1/updater/tasks", {CannedAnswer{401, {}, ""}, CannedAnswer{200, {}, "null"}});
  cloud.script("POST", "/api/v1/user/auth", {CannedAnswer{200, {}, R"({"token":"fresh-token"})"}});
  auto answer = api().Get(service, "/updater/tasks");
  ASSERT_EQ(answer.error, nullptr) << errorText(answer.error);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "null");
  const auto gets = requestsTo(cloud, "GET", "/api/v1/updater/tasks");
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].header("Authorization"), "JWT stored-token");
  EXPECT_EQ(gets[1].header("Authorization"), "JWT fresh-token");
  EXPECT_NE(
      requestsTo(cloud, "POST", "/api/v1/user/auth").at(0).body.find(R"("login":"cashier","password":"pw-secret")"),
      std::string::npos)
      << "the re-login uses the stored login and password";
  EXPECT_EQ(stored().client.token, "fresh-token");
  EXPECT_FALSE(log->contains("fresh-token"));
  EXPECT_FALSE(log->contains("stored-token"));
  EXPECT_FALSE(log->contains("pw-secret"));
}

// The first two cases differ in where the renewal fails: in one the login succeeds but the second
// GET gets 401 again, in the other the login itself is refused and the first GET's 401 stays in
// the answer. The 404 and 500 cases script no login, since just a 401 leads to one.
TEST_F(Cloud, GetErrorTexts) {
  const struct {
    std::vector<CannedAnswer> tasks;
    std::vector<CannedAnswer> auth;
    std::string text;
    int status;
  } cases[] = {
      {{CannedAnswer{401, {}, ""}}, {CannedAnswer{200, {}, R"({"token":"t2"})"}}, "unauthorized", 401},
      {{CannedAnswer{401, {}, ""}}, {CannedAnswer{401, {}, ""}}, "введен неверный логин или пароль", 401},
      {{CannedAnswer{404, {}, ""}}, {}, "invalid http status code (404)", 404},
      {{CannedAnswer{500, {}, ""}}, {}, "invalid http status code (500)", 500},
  };
  for (const auto& c : cases) {
    cloud.script("GET", "/api/v1/updater/tasks", c.tasks);
    if (!c.auth.empty()) cloud.script("POST", "/api/v1/user/auth", c.auth);
    auto answer = api(false).Get(service, "/updater/tasks");
    EXPECT_EQ(errorText(answer.error), c.text);
    EXPECT_EQ(answer.status, c.status);
  }
}

// Login, Get and ProbeAuth are each refused by the address check before a connection is tried. The
// host's .invalid ending is reserved and does not resolve, and the empty list of waits shows that
// the retry policy did not come into play.
TEST_F(Cloud, APlainHttpServerOnAnotherMachineGetsNeitherPasswordNorToken) {
  auto s = stored();
  s.serverUrl = "http://cloud.example.invalid";
  ASSERT_EQ(Settings::SetSettings(settingsFile, s), nullptr);
  auto token = api().Login(service, "cashier", "pw-secret", true);
  ASSERT_FALSE(token.ok());
  EXPECT_NE(errorText(token.error()).find("облачный сервер"), std::string::npos) << errorText(token.error());
  auto answer = api().Get(service, "/updater/tasks");
  ASSERT_NE(answer.error, nullptr);
  EXPECT_NE(errorText(answer.error).find("https://"), std::string::npos) << errorText(answer.error);
  EXPECT_FALSE(api().ProbeAuth(service, "http://cloud.example.invalid").ok());
  EXPECT_TRUE(time->sleeps().empty()) << "a refused address is not retried";
  EXPECT_EQ(stored().client.token, "stored-token");
  // The lock of the cloud calls was let go on the way out.
  EXPECT_TRUE(Shell::CloudMutex().try_lock());
  // The successful try_lock above took the mutex, so it has to be given back before another cloud
  // call.
  Shell::CloudMutex().unlock();
}

// A 307 keeps the method and the body, so following it means sending the password again. The
// servers made without certificates speak plain HTTP on this machine, which the address rule
// allows as a first stop.
TEST_F(Cloud, ARedirectToPlainHttpOnAnotherMachineGetsNoPassword) {
  // The allowed loopback address sends the login on: to another machine
  // over plain HTTP it is refused before any connection; to HTTPS it goes.
  ScriptedServer plain;
  const std::string away = "http://" + Plix10::Services::Testing::unresolvableHost() + "/api/v1/user/auth";
  plain.script("POST", "/api/v1/user/auth", {CannedAnswer{307, {{"Location", away}}, ""}});
  ScriptedServer toHttps;
  toHttps.script("POST", "/api/v1/user/auth",
                 {CannedAnswer{307, {{"Location", cloud.baseUrl() + "/api/v1/user/auth"}}, ""}});
  cloud.script("POST", "/api/v1/user/auth", {CannedAnswer{200, {}, R"({"token":"new-token"})"}});
  auto s = stored();
  s.serverUrl = plain.baseUrl();
  ASSERT_EQ(Settings::SetSettings(settingsFile, s), nullptr);

  auto token = api().Login(service, "cashier", "pw-secret", true);
  ASSERT_FALSE(token.ok());
  const std::string text = errorText(token.error());
  EXPECT_NE(text.find("облачный сервер (server_url): адрес \"" + away + "\" отклонён"), std::string::npos) << text;
  EXPECT_TRUE(time->sleeps().empty()) << "a refused redirect is not retried";
  // The login reached the first server once; the refusal came when its redirect was about to be
  // followed.
  EXPECT_EQ(plain.requests().size(), 1u);
  EXPECT_EQ(stored().client.token, "stored-token");
  EXPECT_FALSE(log->contains("pw-secret"));

  auto followed = api().LoginAt(service, toHttps.baseUrl(), "cashier", "pw-secret");
  ASSERT_TRUE(followed.ok()) << errorText(followed.error());
  EXPECT_EQ(*followed, "new-token");
  // The HTTPS server saw a single request, the one passed on by the second redirect, and it
  // carries the password because the target is allowed.
  ASSERT_EQ(cloud.requests().size(), 1u);
  EXPECT_NE(cloud.requests()[0].body.find("pw-secret"), std::string::npos);
}

// The unclosed bracket makes the file invalid YAML. The Fault is thrown while authorised holds the
// cloud mutex, so the test also checks that unwinding releases it.
TEST_F(Cloud, GetFaultsWhenTheSettingsCannotBeRead) {
  std::ofstream(settingsFile, std::ios::trunc) << "client: [broken\n";
  EXPECT_THROW(api().Get(service, "/updater/tasks"), Plix10::Services::Fault);
  // The cloud lock was released on the way out.
  EXPECT_TRUE(Shell::CloudMutex().try_lock());
  Shell::CloudMutex().unlock();
}

// Builds a transaction with one "__log" task per id, in the given order. The process block is set
// before the loop, because the loop writes through it.
Tasks::Transaction received(int64_t transactionId, std::vector<int64_t> taskIds) {
  Tasks::Transaction tx;
  tx.transactionId = transactionId;
  tx.process = Tasks::TaskBlock{};
  for (auto id : taskIds) {
    Tasks::Task task;
    task.taskId = id;
    task.method = "__log";
    tx.process->tasks.push_back(task);
  }
  return tx;
}

// The acknowledgement travels in the next query. Storage is empty at first, so the first GET sends
// ack_task_id 0; after tasks 11 and 12 are stored the second sends 12. The second answer's empty
// body adds nothing, so transaction 5 with its two tasks is still the next one.
TEST_F(Cloud, AReceivedTransactionIsStoredAndAcknowledgedByTheNextQuery) {
  cloud.script("GET", "/api/v1/updater/tasks",
               {CannedAnswer{200, {}, Tasks::encodeTransaction(received(5, {11, 12}))}, CannedAnswer{200, {}, ""}});
  auto client = api();
  queryTasksOnce(service, client, "/updater/tasks", setup());
  queryTasksOnce(service, client, "/updater/tasks", setup());

  const auto gets = requestsTo(cloud, "GET", "/api/v1/updater/tasks");
  ASSERT_EQ(gets.size(), 2u);
  auto first = parameters(gets[0]);
  EXPECT_EQ(first["uuid"], "inst-1");
  EXPECT_EQ(first["hard_id"], "hw-1");
  // Equal to the second, because these rounds need no retry wait and the fake clock has not moved
  // since the query.
  EXPECT_EQ(first["timestamp"],
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time->now().time_since_epoch()).count()));
  EXPECT_EQ(first["ack_task_id"], "0");
  EXPECT_EQ(gets[0].header("Authorization"), "JWT stored-token");
  EXPECT_EQ(parameters(gets[1])["ack_task_id"], "12");

  auto next = storage->GetNextTransaction();
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next->transactionId, 5);
  EXPECT_EQ(next->taskCount(), 2u);
}

// The text "x" where task_id must be a number makes the whole answer unusable. Nothing is stored,
// so the next query again acknowledges 0, and the repeated transaction 5 is taken in as if it were
// new.
TEST_F(Cloud, ABrokenTasksAnswerStoresNothingAndTheTransactionComesAgain) {
  cloud.script("GET", "/api/v1/updater/tasks",
               {CannedAnswer{200, {}, R"({"transaction_id": 5, "process": {"tasks": [{"task_id": "x"}]}})"},
                CannedAnswer{200, {}, Tasks::encodeTransaction(received(5, {11}))}});
  auto client = api();
  queryTasksOnce(service, client, "/updater/tasks", setup());
  EXPECT_TRUE(storage->GetNextTransaction()->empty());
  EXPECT_EQ(*storage->GetLastTaskServerID(), 0);
  EXPECT_TRUE(log->contains("ERROR"));

  queryTasksOnce(service, client, "/updater/tasks", setup());
  const auto gets = requestsTo(cloud, "GET", "/api/v1/updater/tasks");
  EXPECT_EQ(parameters(gets[1])["ack_task_id"], "0");
  EXPECT_EQ(storage->GetNextTransaction()->transactionId, 5);
}

// A failed round leaves its text in the process-wide status, and the next successful round clears
// it.
TEST_F(Cloud, ACloudFailureIsKeptInTheServiceErrorStatus) {
  cloud.script("GET", "/api/v1/updater/tasks", {CannedAnswer{404, {}, ""}, CannedAnswer{200, {}, "null"}});
  auto client = api(false);
  queryTasksOnce(service, client, "/updater/tasks", setup());
  EXPECT_EQ(Shell::serviceInfoErrors().get().cloudConnectionErr, "invalid http status code (404)");
  queryTasksOnce(service, client, "/updater/tasks", setup());
  EXPECT_EQ(Shell::serviceInfoErrors().get().cloudConnectionErr, "");
}

// Only task 11 gets a result, so task 12 must stay out of the body. Without retry a round makes
// two attempts: the first round uses up both 500 answers and keeps the result, and the second gets
// the 200 and marks it as sent.
TEST_F(Cloud, ResultsAreMarkedSentOnlyWhenTheCloudAcknowledges) {
  ASSERT_EQ(storage->AddTransaction(received(5, {11, 12})), nullptr);
  const auto tasks = *storage->GetTasks(11, 12);
  Json::Value data;
  data["n"] = 1;
  ASSERT_EQ(Tasks::WriteResult(*storage, tasks[0], Tasks::TaskResult{data}, nullptr), nullptr);

  cloud.script("POST", "/api/v1/updater/tasks",
               {CannedAnswer{500, {}, ""}, CannedAnswer{500, {}, ""}, CannedAnswer{200, {}, ""}});
  auto client = api(false);
  sendResultsOnce(service, client, "/updater/tasks", setup());
  EXPECT_EQ(storage->GetUnsentResults(10)->size(), 1u) << "a refused round keeps them";
  sendResultsOnce(service, client, "/updater/tasks", setup());
  EXPECT_TRUE(storage->GetUnsentResults(10)->empty());

  const auto posts = requestsTo(cloud, "POST", "/api/v1/updater/tasks");
  ASSERT_EQ(posts.size(), 3u) << "the refused round went twice (one retry), the next once";
  EXPECT_EQ(posts[2].header("Authorization"), "JWT stored-token");
  auto body = Plix10::Services::parseJsonStrict(posts[2].body);
  ASSERT_TRUE(body.ok()) << posts[2].body;
  // rfind with start position 0 tests for a prefix. The expected text stops at finished_time,
  // whose value is not fixed here.
  EXPECT_EQ(posts[2].body.rfind(R"({"uuid":"inst-1","hard_id":"hw-1","results":[{"task_id":11,"transaction_id":5,)"
                                R"("status":"success","code":0,"description":"","data":{"n":1},"finished_time":")",
                                0),
            0u)
      << posts[2].body;
  EXPECT_EQ((*body)["results"].size(), 1u) << "only finished tasks go out";

  // The count stays at 3 because the server keeps its record of requests across scripts and the
  // third round finds no unsent result.
  cloud.script("POST", "/api/v1/updater/tasks", {CannedAnswer{200, {}, ""}});
  sendResultsOnce(service, client, "/updater/tasks", setup());
  EXPECT_EQ(requestsTo(cloud, "POST", "/api/v1/updater/tasks").size(), 3u) << "nothing to send, nothing sent";
}

// Runs the three workers together on a clock that moves when the test advances it. They share one
// wait group and a context derived from the service's, so a single cancel ends them.
TEST_F(Cloud, TheWorkersRunInTheirGroupAndEndWithTheCloudContext) {
  auto manual = std::make_shared<FakeTime>(FakeTime::TimePoint(std::chrono::seconds(1798761600)), true);
  // Has to come before the setup() calls, which copy the options, or the workers would wait on the
  // fixture's other clock.
  options.time = manual;
  ASSERT_EQ(storage->AddTransaction(received(1, {1})), nullptr);
  ASSERT_EQ(Tasks::WriteResult(*storage, storage->GetTasks(1, 1)->at(0), std::nullopt, nullptr), nullptr);
  cloud.script("GET", "/api/v1/updater/tasks", {CannedAnswer{200, {}, "null"}});
  cloud.script("POST", "/api/v1/updater/tasks", {CannedAnswer{200, {}, ""}});
  cloud.script("POST", "/api/v1/updater/stat", {CannedAnswer{200, {}, ""}});

  const auto exchange = Context::withCancel(service);
  WaitGroup group;
  QueryTasks(group, exchange, "/updater/tasks", setup());
  SendTasksResults(group, exchange, "/updater/tasks", setup());
  SendStat(group, exchange, "/updater/stat", setup());
  EXPECT_GE(group.count(), 1);

  // The query and the statistics go out at once; the results after 5 s.
  ASSERT_TRUE(cloud.waitForRequests(2));
  // Advancing before both workers are asleep could let one start its wait afterwards, counted from
  // the later time, and the results would then not go out.
  ASSERT_TRUE(manual->waitForSleepers(2));
  manual->advance(5s);
  ASSERT_TRUE(cloud.waitForRequests(3));

  const auto stat = requestsTo(cloud, "POST", "/api/v1/updater/stat");
  ASSERT_EQ(stat.size(), 1u);
  EXPECT_EQ(stat[0].body, R"({"uuid":"inst-1","hard_id":"hw-1","service_type":"updater","service_version":"1.1.1",)"
                          R"("executable_hash":"abc123"})");
  EXPECT_EQ(requestsTo(cloud, "POST", "/api/v1/updater/tasks").size(), 1u);

  // Nobody advances the clock from here on, so the workers must leave their waits through the
  // cancelled context, or group.wait() would not return.
  exchange.cancel();
  group.wait();
  EXPECT_EQ(group.count(), 0);
  // Checked after the group has ended, when no worker is left to send a second one.
  EXPECT_EQ(requestsTo(cloud, "POST", "/api/v1/updater/stat").size(), 1u) << "statistics once per start";
}

}  // namespace
}  // namespace Trevo::Clients
