/*
 * Drives the updater's routes over real loopback HTTP. A fixture starts a server on a free port,
 * with the settings file, task storage and clock under the test's control, and the tests check
 * statuses, bodies, log lines and the queue of a settings subscriber. Ordinary calls go through
 * httplib clients, while half-sent or unusual requests are written as raw bytes to a socket. The
 * folder provider, lock folder, time zone and settings broadcast are shared by the whole process,
 * so the fixture sets the first three before the server starts and clears them after it stops, and
 * tests that subscribe a queue unsubscribe it.
 */
#include "trevo/cmd/updater/api/routes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/reader.h>

#include "services/platform/folders.h"
#include "services/testkit/test_folder.h"
#include "trevo/cmd/updater/custom_tasks/service_control.h"
#include "trevo/cmd/updater/task_utils/test_queue.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/server/raw_peer_for_tests.h"
#include "trevo/pkg/server/request_line_rows_for_tests.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/config_lock.h"
#include "trevo/pkg/settings/settings_broadcast.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/folders.h"
#include "trevo/pkg/shell/service_status.h"
#include "trevo/pkg/storage/sqlite_storage.h"

namespace Trevo::Updater {
namespace {

namespace fs = std::filesystem;
using Plix10::Services::Context;
using Plix10::Services::FakeTime;

// Each test gets its own instance, and so a new server, port and folder. The exit function given
// to the routes only writes exitStatus, which lets a shutdown request be tested without ending the
// test program.
class Routes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored times are local readings: the zone is fixed for the test.
    ::setenv("TZ", "Europe/Moscow", 1);
    ::tzset();
    // The folder is named after the running test, so the files of one test do not mix with those
    // of another.
    folder =
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Shell::setFolderProvider(std::make_shared<Plix10::Services::FixedFolders>(folder));
    Settings::setConfigLockFolder(folder / "locks");
    settingsFile = (folder / "config.yaml").string();
    ASSERT_EQ(Settings::SetSettings(settingsFile, Settings::defaultSettings()), nullptr);
    // 07:00 UTC is 10:00 in Moscow.
    time = std::make_shared<FakeTime>(
        FakeTime::TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 5 / 1) + std::chrono::hours(7)));
    Testing::openTestQueue(folder, storage, context, settingsFile, time);
    // The task list takes its descriptions from the registered processors. Without this call
    // QAS_stop would be as unknown as no_such_method is below.
    registerUpdaterTaskProcessors();
    server = std::make_unique<Server::ApiServer>(context);
    registerRoutes(*server, [this](int status) { exitStatus = status; });
    // Port 0 lets the system choose a free port, and start returns the one it bound. A fixed
    // number could clash with another process.
    auto bound = server->start("127.0.0.1", 0);
    ASSERT_TRUE(bound);
    port = *bound;
  }
  void TearDown() override {
    // The server stops before the folder settings are cleared, since its handlers may still depend
    // on them.
    server->stop();
    Settings::setConfigLockFolder(std::nullopt);
    Shell::setFolderProvider(nullptr);
    ::unsetenv("TZ");
    ::tzset();
  }
  httplib::Client http() const { return httplib::Client("127.0.0.1", port); }

  // Members are destroyed in reverse order of declaration, so the server goes before the context,
  // the storage and the log declared above it.
  Log::CapturedLog log;
  fs::path folder;
  std::string settingsFile;
  std::shared_ptr<FakeTime> time;
  std::shared_ptr<Storage::Sqlite3> storage;
  Context context;
  std::unique_ptr<Server::ApiServer> server;
  int port = 0;
  // Stays empty until the exit function is called, which tells "never called" apart from any
  // status.
  std::optional<int> exitStatus;
};

// One task has a service-control method, one has a method nobody registered and one is a
// cancellation, so the page shows both known and unknown methods.
TEST_F(Routes, TasksArePagedNewestFirstWithLocalTimesAndDescriptions) {
  Tasks::Transaction transaction;
  transaction.transactionId = 3;
  transaction.process = Tasks::TaskBlock{};
  for (const auto& [id, method] :
       std::vector<std::pair<int64_t, std::string>>{{31, "QAS_stop"}, {32, "no_such_method"}, {33, "task_cancel"}}) {
    Tasks::Task task;
    task.taskId = id;
    task.method = method;
    transaction.process->tasks.push_back(task);
  }
  ASSERT_EQ(storage->AddTransaction(transaction), nullptr);

  auto all = http().Get("/api/v1/tasks");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->status, 200);
  Json::Value page;
  ASSERT_TRUE(Json::Reader().parse(all->body, page));
  EXPECT_EQ(page["offset"].asInt64(), 0);
  // Without a query the limit comes back as 3, the number of stored tasks.
  EXPECT_EQ(page["limit"].asInt64(), 3);
  EXPECT_EQ(page["count"].asInt64(), 3);
  ASSERT_EQ(page["tasks"].size(), 3u);
  // Indexing by id keeps the checks below independent of the order within the page.
  std::map<int64_t, Json::Value> byId;
  for (const auto& task : page["tasks"]) byId[task["task_id"].asInt64()] = task;
  // The task was stored without a time, so this one comes from the fake clock: 07:00 UTC is
  // written as 10:00 with the offset +03:00.
  EXPECT_EQ(byId[31]["created_time"].asString(), "2026-05-01T10:00:00+03:00");
  EXPECT_TRUE(byId[31]["finished_time"].isNull());
  EXPECT_TRUE(byId[31]["result"].isNull());
  // The space at the end belongs to the registered text.
  EXPECT_EQ(byId[31]["task"]["description"].asString(), "Остановка сервиса Quen ");
  // An unknown method leaves the description empty and does not fail the whole page.
  EXPECT_EQ(byId[32]["task"]["description"].asString(), "");
  EXPECT_EQ(byId[33]["task"]["description"].asString(), "Отмена заданий в очереди");
  // The task was stored without params, yet the client receives an object and not null.
  EXPECT_TRUE(byId[33]["task"]["params"].isObject());

  // An offset that is not a number counts as 0 and is not refused, while limit=2 cuts the three
  // tasks to two.
  auto paged = http().Get("/api/v1/tasks?offset=abc&limit=2");
  ASSERT_TRUE(paged);
  ASSERT_TRUE(Json::Reader().parse(paged->body, page));
  EXPECT_EQ(page["offset"].asInt64(), 0);
  EXPECT_EQ(page["limit"].asInt64(), 2);
  EXPECT_EQ(page["tasks"].size(), 2u);
}

TEST_F(Routes, ASettingsNoticeIsPublishedOrAnswered500WhenTheFileCannotBeRead) {
  auto queue = std::make_shared<Settings::SettingsQueue>(10);
  Settings::UpdateSettingsBroadcast().subscribe(queue);
  auto answer = http().Post("/api/v1/settings_changed", "", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "{\"error_text\":\"\"}\n");
  // The wait is bounded by the system clock because the test never advances the fake one.
  Context bounded = Context::withTimeout(Context(), std::chrono::seconds(30), Plix10::Services::systemTime());
  EXPECT_TRUE(queue->take(bounded));

  // The bracket is never closed, so the YAML cannot be parsed. The temporary stream is destroyed
  // at the end of the statement, which flushes the file before the request is sent.
  std::ofstream(settingsFile) << "updater: [1, 2\n";
  auto broken = http().Post("/api/v1/settings_changed", "", "application/json");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 500);
  EXPECT_TRUE(log->waitFor("Ошибка при чтении настроек по оповещению от другого сервиса - "));
  // The broadcast outlives the test, so a queue left subscribed would go on receiving the notices
  // of later tests.
  Settings::UpdateSettingsBroadcast().unsubscribe(queue);
}

// A raw loopback connection to the server; reads give up after 30 s.
int rawConnection(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Callers check for a result of at least 0, so a failed connection ends the test there and does
  // not show up later as a failed send.
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  timeval bound{30, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  // The caller owns the descriptor and has to close it.
  return socket;
}

// With both limits at 30 s, a server that never answers gives an empty result and the test fails
// instead of hanging.
httplib::Client boundedClient(int port) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(30, 0);
  client.set_read_timeout(30, 0);
  return client;
}

// Settings notices sent side by side; each answered 200 counts.
std::vector<std::thread> sendNotices(int port, int count, std::atomic<int>& answered) {
  // The caller must join every thread before the vector goes away, because destroying a joinable
  // thread ends the program. The counter is captured by reference and must outlive the threads
  // too.
  std::vector<std::thread> notices;
  for (int i = 0; i < count; ++i)
    notices.emplace_back([port, &answered] {
      // Each thread builds its own client, so the notices travel on separate connections and can
      // overlap.
      auto answer = boundedClient(port).Post("/api/v1/settings_changed", "", "application/json");
      // The result is empty after a transport failure, so it is tested before the status is read.
      if (answer && answer->status == 200) ++answered;
    });
  return notices;
}

TEST_F(Routes, ABurstOfNoticesWithoutAChangeLeavesTheWatchersQueueOpen) {
  // The watcher's queue has room for one record; a broadcast that finds it
  // full drops the watcher, which then restarts the service.
  auto queue = std::make_shared<Settings::SettingsQueue>(1);
  Settings::UpdateSettingsBroadcast().subscribe(queue);
  std::atomic<int> answered{0};
  // Nothing is taken from the queue until all 12 notices are answered. If each of them were
  // broadcast, the second would already find the single place occupied.
  std::vector<std::thread> notices = sendNotices(port, 12, answered);
  for (auto& notice : notices) notice.join();
  EXPECT_EQ(answered, 12);
  Context bounded = Context::withTimeout(Context(), std::chrono::seconds(30), Plix10::Services::systemTime());
  ASSERT_TRUE(queue->take(bounded));

  // A real change still reaches the watcher.
  auto changed = Settings::defaultSettings();
  // A new token makes the stored settings differ from those already announced, so this notice has
  // something to publish.
  changed.client.token = "token-after-login";
  ASSERT_EQ(Settings::SetSettings(settingsFile, changed), nullptr);
  auto answer = boundedClient(port).Post("/api/v1/settings_changed", "", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // Both takes share the same 30 s limit, which began before the first one.
  auto next = queue->take(bounded);
  ASSERT_TRUE(next) << "the watcher was dropped";
  EXPECT_EQ(next->client.token, "token-after-login");
  Settings::UpdateSettingsBroadcast().unsubscribe(queue);
}

TEST_F(Routes, SettingsNoticesAreAnsweredWhileACloudCallHoldsTheCloudLock) {
  // A cloud call stuck in its network retries holds the lock meanwhile.
  std::unique_lock cloudCall(Shell::CloudMutex());
  std::atomic<int> answered{0};
  std::vector<std::thread> notices = sendNotices(port, 12, answered);
  // Asked before the notices are joined, so it competes with those still in progress. The test
  // holds the cloud lock until its scope ends, so a handler that needed the lock could not answer
  // in time.
  auto version = boundedClient(port).Get("/api/v1/version");
  ASSERT_TRUE(version) << "another caller waited behind the notices";
  EXPECT_EQ(version->status, 200);
  for (auto& notice : notices) notice.join();
  EXPECT_EQ(answered, 12) << "every notice is answered without the cloud lock";
}

// 8192 bytes are refused and 1024 accepted, so the route's bound lies between the two.
TEST_F(Routes, ABodyAboveTheRoutesBoundIsRefused413BeforeItIsRead) {
  EXPECT_EQ(
      boundedClient(port).Post("/api/v1/settings_changed", std::string(8 * 1024, ' '), "application/json")->status,
      413);
  EXPECT_EQ(boundedClient(port).Post("/api/v1/settings_changed", std::string(1024, ' '), "application/json")->status,
            200);

  // A header that announces 100 MB is answered at once, with the body
  // never sent.
  const int socket = rawConnection(port);
  ASSERT_GE(socket, 0);
  const std::string head =
      "POST /api/v1/settings_changed HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: application/json\r\nContent-Length: 104857600\r\n\r\n";
  ASSERT_EQ(::send(socket, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  char buffer[512] = {};
  // One byte is left out of the read so that the zeroed buffer always ends in a null and can be
  // turned into a string.
  const ssize_t got = ::recv(socket, buffer, sizeof buffer - 1, 0);
  ::close(socket);
  ASSERT_GT(got, 0) << "no answer without the body";
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(std::string(buffer).rfind("HTTP/1.1 413", 0), 0u) << buffer;
  EXPECT_EQ(boundedClient(port).Get("/api/v1/version")->status, 200);
}

TEST_F(Routes, AChunkedNoticeIsCutAtTheBoundAndOneWithoutALengthHasAnEmptyBody) {
  // 50 shifted left by 20 is 52428800 bytes. A chunked request announces no length, so the bound
  // can be applied only while the body is being read.
  const size_t total = 50u << 20;
  const auto chunked = Server::Testing::sendChunkedUntilAnswered(
      port, "POST /api/v1/settings_changed HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", total);
  EXPECT_EQ(chunked.answer.rfind("HTTP/1.1 413", 0), 0u) << chunked.answer.substr(0, 200);
  // Half of the total, 26214400 bytes, leaves room for data that the socket buffers accepted
  // although the server never read it.
  EXPECT_LT(chunked.sent, total / 2) << "the server read the body whole";

  // What a command-line client sends for a POST without data.
  const std::string answer =
      Server::Testing::exchange(port,
                                "POST /api/v1/settings_changed HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
                                "GET /api/v1/version HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  // Two requests were sent on one connection, the first with neither a length nor chunks, which in
  // HTTP means an empty body. A server that waited for a body, or took the second request for one,
  // would lose the version answer checked below.
  ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("{\"error_text\":\"\"}\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"service_version\":\"1.1.1\""), std::string::npos) << "the next request: " << answer;
}

TEST_F(Routes, SlowHeadersAndIdleConnectionsDoNotHoldUpAnotherCaller) {
  // Far more than the few threads that once served every connection in
  // turn, each held for seconds.
  std::vector<int> held;
  for (int i = 0; i < 100; ++i) {
    const int idle = rawConnection(port);
    ASSERT_GE(idle, 0);
    held.push_back(idle);
  }
  // The last header has no line end and no blank line follows, so the server has to keep waiting
  // for the rest.
  const std::string partial = "GET /api/v1/version HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  for (int i = 0; i < 20; ++i) {
    const int slow = rawConnection(port);
    ASSERT_GE(slow, 0);
    ASSERT_EQ(::send(slow, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
    held.push_back(slow);
  }
  auto version = boundedClient(port).Get("/api/v1/version");
  ASSERT_TRUE(version) << "the held connections starved another caller";
  EXPECT_EQ(version->status, 200);

  // The server lets go of the held connections by itself.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // By now 120 connections are open: 100 that sent nothing and 20 with unfinished headers.
  while (server->connections() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server->connections(), 0u);
  // The test closes its ends only after the count is checked, so a count of zero is the server's
  // own doing.
  for (int socket : held) ::close(socket);
}

// The request lines that every service answers alike, the log line of a
// settings notice whose forwarding field carries a line end, and another
// method on a route's path.
TEST_F(Routes, RequestTargetsMethodsAndTheirLogLines) {
  // Starts from the rows shared by the services and appends those that concern the updater's own
  // routes.
  auto rows = Server::Testing::requestLineRows("/api/v1/version");
  const std::string request = std::string(" HTTP/1.1\r\n") + Server::Testing::kHost + "\r\n";
  // The encoded line end must appear in the log as the visible characters \r\n, so that the
  // caller's text cannot begin a log line of its own.
  rows.push_back({"a notice whose forwarding field carries a line end",
                  std::string("POST /api/v1/settings_changed HTTP/1.1\r\n") + Server::Testing::kHost +
                      "X-Forwarded-For: 198.51.100.7%0d%0a2026 WARN  forged\r\nContent-Length: 0\r\n\r\n",
                  "200", false, "Пришло опевещение об изменениинастроек от 198.51.100.7\\r\\n2026 WARN  forged", true});
  rows.push_back(
      {"a notice asked with GET", "GET /api/v1/settings_changed" + request, "405", false, "", true, "Allow: POST"});
  rows.push_back(
      {"the task list asked with PUT", "PUT /api/v1/tasks.json" + request, "405", false, "", true, "Allow: GET, HEAD"});
  // The method is refused before the handler runs, which the check of exitStatus at the end
  // confirms.
  rows.push_back(
      {"the shutdown route asked with POST",
       std::string("POST /api/v1/service_shutdown HTTP/1.1\r\n") + Server::Testing::kHost + "Content-Length: 0\r\n\r\n",
       "405", false, "", true, "Allow: GET, HEAD"});
  Server::Testing::expectRequestLineRows(port, *log, "/api/v1/version", rows);
  EXPECT_FALSE(exitStatus.has_value());
}

TEST_F(Routes, TheShutdownRouteEndsTheProcessWith248) {
  auto answer = http().Get("/api/v1/service_shutdown");
  // An empty optional never equals a number, so this also proves that the exit function was
  // called. The HTTP answer is left unchecked because the real process ends without giving one.
  EXPECT_EQ(exitStatus, kShutdownStatus);
  EXPECT_TRUE(log->contains("Shutdown by command"));
}

}  // namespace
}  // namespace Trevo::Updater
