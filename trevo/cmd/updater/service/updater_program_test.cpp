// The built program run as a child process, with every folder it touches
// under the test's folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "services/platform/folders.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_ca.h"
#include "services/testkit/test_folder.h"
#include "trevo/cmd/updater/api/program_file.h"
#include "trevo/cmd/updater/service/child_program.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/folders.h"

namespace Trevo::Updater {
namespace {

namespace fs = std::filesystem;
using Plix10::Services::Testing::readFileText;
using namespace Testing;

// Gives a test its own folder, named after it, with a settings file inside, and reads the child's
// log from there. The tests learn from that log what the process did and on which port it listens.
class UpdaterProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(updaterProgram().empty()) << "UPDATER_PROGRAM names the built program";
    folder =
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder / "install" / "bin");
    settingsFile = folder / "config.yaml";
    // With port 0 the system picks a free one, so tests need no agreed port; waitForPort finds the
    // real one.
    writeSettings(0);
  }
  void writeSettings(int port) {
    // Opening the stream this way truncates the file, so a later call replaces the earlier
    // settings instead of adding to them.
    std::ofstream(settingsFile) << "updater:\n  rest_port: " << port
                                << "\nagent:\n  rest_port: 1\ngui:\n  rest_port: 1\n";
  }
  // The order matters: the start failure test replaces the element at index 3, the value after -l.
  std::vector<std::string> arguments() const {
    return {"-d", (folder / "data").string(), "-l", (folder / "logs").string(), "-c", settingsFile.string()};
  }
  std::string logText() const { return readFileText(folder / "logs" / "updater.log"); }
  // The port from the server's log line of the nth start.
  int waitForPort(size_t nth = 1) const {
    int port = 0;
    // The whole log is read and counted afresh at every poll. With one start line in it and nth 2,
    // seen ends at 1 and port stays 0, so the polling goes on. A 0 answered to the caller means
    // that the line never came.
    eventually([&] {
      // The regex iterators point into this string, so it needs a name and must outlive the loop.
      const auto text = logText();
      const std::regex line("Сервер запущен на http://127\\.0\\.0\\.1:([0-9]+)");
      size_t seen = 0;
      for (auto match = std::sregex_iterator(text.begin(), text.end(), line); match != std::sregex_iterator(); ++match)
        if (++seen == nth) port = std::stoi((*match)[1]);
      return port != 0;
    });
    return port;
  }

  fs::path folder, settingsFile;
};

TEST_F(UpdaterProgram, RunsInTheForegroundAnswersItsRoutesAndStopsOnSigterm) {
  Program updater(folder, arguments());
  ASSERT_TRUE(updater.started());
  const int port = waitForPort();
  ASSERT_NE(port, 0) << logText();
  httplib::Client http("127.0.0.1", port);

  // Computed from the program file itself, so the expected answers hold for whichever build is
  // under test.
  const auto hash = fileHash(updaterProgram());
  ASSERT_TRUE(hash);
  auto version = http.Get("/api/v1/version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->status, 200);
  EXPECT_EQ(version->body, "{\"service_version\":\"1.1.1\",\"executable_hash\":\"" + *hash + "\"}\n");
  EXPECT_EQ(version->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(version->get_header_value("Pragma"), "no-cache");

  auto info = http.Get("/api/v1/service_info.json");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->body, "{\"service_version\":\"1.1.1\",\"executable_path\":\"" +
                            fs::canonical(updaterProgram()).string() + "\",\"executable_hash\":\"" + *hash + "\"}\n");
  auto status = http.Get("/api/v1/get_srv_info");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->body, "{\"service_version\":\"1.1.1\",\"executable_hash\":\"" + *hash +
                              "\",\"cloud_connection_err\":\"\",\"last_task_err\":\"\",\"fail_status\":false}\n");
  auto tasks = http.Get("/api/v1/tasks");
  ASSERT_TRUE(tasks);
  EXPECT_EQ(tasks->body, "{\"tasks\":[],\"offset\":0,\"limit\":0,\"count\":0}\n");

  auto debug = http.Post("/api/debug/tasks", "", "application/json");
  ASSERT_TRUE(debug);
  EXPECT_EQ(debug->status, 404);
  EXPECT_EQ(debug->body, "");
  auto unknown = http.Get("/api/v1/nothing");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  // The id fails in parseInt64, before the storage is asked. The quotes around x1 belong to the
  // error text, so JSON escapes them in the body.
  auto cancel = http.Get("/api/v1/task_cancel?id=x1");
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->status, 500);
  EXPECT_EQ(cancel->body, "{\"error_text\":\"strconv.ParseInt: parsing \\\"x1\\\": invalid syntax\"}\n");

  updater.signal(SIGTERM);
  EXPECT_EQ(updater.wait(), 0);
  // Read only after the process has ended; an earlier read could miss the closing lines.
  const auto log = logText();
  for (const char* line :
       {"*************************************************************", "Запуск сервиса обновления Quen Trevo v.1.1.1",
        "Каталог данных - ", "Вход в основной цикл сервиса", "Старт сервиса...", "Останавливаем сервис...",
        "Сервис остановлен..."})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  EXPECT_TRUE(fs::exists(folder / "data" / "updater_db.sqlite3"));
}

// Started by whatever left the umask open, the service still makes its
// folders 0755 and its log owner-only.
TEST_F(UpdaterProgram, UnderAnOpenUmaskItsFoldersAre0755AndItsLogOwnerOnly) {
  // None of these three levels exists yet, so the check also covers the parents that the service
  // has to create on the way.
  const fs::path data = folder / "fresh" / "ProgramData" / "qu";
  // A child inherits the umask of the process that starts it. It is cleared just around the start
  // and put back at once, because it holds for the whole test process.
  const mode_t previous = ::umask(0);
  Program updater(folder, {"-d", data.string(), "-l", (folder / "logs").string(), "-c", settingsFile.string()});
  ::umask(previous);
  ASSERT_TRUE(updater.started());
  ASSERT_NE(waitForPort(), 0) << logText();
  updater.signal(SIGTERM);
  EXPECT_EQ(updater.wait(), 0);
  const auto modeOf = [](const fs::path& path) {
    // The mask keeps the set-id and sticky bits as well, so an unexpected one fails the
    // comparison. The value 01 for a failed stat equals neither expected mode, so a missing path
    // fails too.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 01;
  };
  for (const auto& made : {folder / "fresh", folder / "fresh" / "ProgramData", data, folder / "logs"})
    EXPECT_EQ(modeOf(made), 0755u) << made;
  EXPECT_EQ(modeOf(folder / "logs" / "updater.log"), 0600u);
}

TEST_F(UpdaterProgram, APlainHttpCloudServerIsReportedAtTheStart) {
  // Appended, so the ports written by SetUp stay in force. The address is only reported: the
  // service still opens its port and ends with status 0 on the signal.
  std::ofstream(settingsFile, std::ios::app) << "server_url: http://cloud.example.invalid\n";
  Program updater(folder, arguments());
  ASSERT_TRUE(updater.started());
  ASSERT_NE(waitForPort(), 0) << logText();
  updater.signal(SIGTERM);
  EXPECT_EQ(updater.wait(), 0);
  const auto log = logText();
  EXPECT_NE(log.find("Обмен с облаком невозможен: облачный сервер (server_url): адрес \"http://cloud.example.invalid"),
            std::string::npos)
      << log;
}

TEST_F(UpdaterProgram, TheShutdownRouteEndsTheProcessWithoutAnAnswer) {
  Program updater(folder, arguments());
  const int port = waitForPort();
  ASSERT_NE(port, 0) << logText();
  httplib::Client http("127.0.0.1", port);
  auto answer = http.Get("/api/v1/service_shutdown");
  // An httplib result is false when no response arrived at all, which is different from a response
  // with an error status.
  EXPECT_FALSE(answer);
  EXPECT_EQ(updater.wait(), 248);
  EXPECT_NE(logText().find("Shutdown by command"), std::string::npos);
}

TEST_F(UpdaterProgram, StartFailuresEndWithStatusOneAndTheirMessage) {
  // A taken port: another program listens on it (without sharing it).
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed address leaves the port at 0, so bind takes a free one; getsockname below reads
  // back which, and the settings then name exactly that port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  // getsockname reads the buffer size from this variable and writes the address length back, so it
  // must be set beforehand.
  socklen_t length = sizeof address;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
  writeSettings(ntohs(address.sin_port));
  {
    // No signal is sent in these three blocks: the process has to end by itself. Each block also
    // ends its Program before the next one starts in the same folder.
    Program updater(folder, arguments());
    const auto status = updater.wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_NE(logText().find("address already in use"), std::string::npos) << logText();
    // The reason reaches standard error too, not only the log file.
    EXPECT_NE(readFileText(folder / "stderr.txt").find("address already in use"), std::string::npos)
        << readFileText(folder / "stderr.txt");
  }
  ::close(taken);
  // A settings file that does not decode.
  std::ofstream(settingsFile) << "updater: [1, 2\n";
  {
    // The list in the file is never closed, which makes it invalid YAML.
    Program updater(folder, arguments());
    const auto status = updater.wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_NE(logText().find("Ошибка при чтении файла настроек - "), std::string::npos);
    EXPECT_NE(readFileText(folder / "stderr.txt").find("Ошибка при чтении файла настроек - "), std::string::npos)
        << readFileText(folder / "stderr.txt");
  }
  // A log folder that cannot be written: a file stands in its place.
  std::ofstream(folder / "not-a-folder") << "x";
  {
    auto args = arguments();
    // A path beneath a regular file cannot be created even by root, whereas a folder without write
    // permission would not stop root. With no log folder to write to, the message is looked for on
    // standard error.
    args[3] = (folder / "not-a-folder" / "logs").string();
    Program updater(folder, args);
    const auto status = updater.wait();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    EXPECT_NE(readFileText(folder / "stderr.txt").find("is not writable"), std::string::npos)
        << readFileText(folder / "stderr.txt");
  }
}

}  // namespace
}  // namespace Trevo::Updater

namespace Trevo::Updater {
namespace {

using Plix10::Services::Testing::CannedAnswer;
using Plix10::Services::Testing::RecordedRequest;
using Plix10::Services::Testing::ScriptedServer;
using namespace Testing;

// Made once, at the first call, and kept for the whole test process. The scripted cloud and the
// child's environment must use the same set, or the child could not verify the cloud's
// certificate.
const Plix10::Services::Testing::TestCertificates& certificates() {
  static const auto made =
      Plix10::Services::Testing::makeTestCertificates(Plix10::Services::Testing::freshTestFolder("updater-cloud-ca"));
  return made;
}

// One transaction holding one task. The method is inserted without escaping and params as raw
// JSON, so the caller must pass text that fits: 5, 501 and "m" give
// {"transaction_id":5,"process":{"tasks":[{"task_id":501,"method":"m","params":{}}]}}.
std::string transactionJson(int64_t transactionId, int64_t taskId, const std::string& method,
                            const std::string& params = "{}") {
  return "{\"transaction_id\":" + std::to_string(transactionId) +
         ",\"process\":{\"tasks\":[{\"task_id\":" + std::to_string(taskId) + ",\"method\":\"" + method +
         "\",\"params\":" + params + "}]}}";
}

// The updater with a scripted cloud behind the test CA; the settings are
// written as the sibling services write them.
class UpdaterExchange : public UpdaterProgram {
 protected:
  void SetUp() override {
    UpdaterProgram::SetUp();
    // This provider acts on the test process only; the child gets its folders through its
    // arguments. It is a process-wide setting, so TearDown takes it back before another test runs.
    Shell::setFolderProvider(std::make_shared<Plix10::Services::FixedFolders>(
        folder / "programdata", folder / "programfiles", folder / "user"));
    // These answers let the exchange run idle: the task query brings no transaction, and posted
    // results and statistics are accepted. Tests that need tasks script the query again.
    cloud.script("GET", "/api/v1/updater/tasks", {CannedAnswer{200, {}, ""}});
    cloud.script("POST", "/api/v1/updater/tasks", {CannedAnswer{200, {}, "{}"}});
    cloud.script("POST", "/api/v1/updater/stat", {CannedAnswer{200, {}, "{}"}});
    // With an empty token the service starts without the cloud exchange, and a later settings
    // change can switch it on.
    token("");
  }
  void TearDown() override { Shell::setFolderProvider(nullptr); }
  // Every call sets the server address and all three ports along with the token, so the file is
  // complete after the first write as well as after a token change.
  void token(const std::string& value) {
    auto written = Settings::UpdateSettings(settingsFile.string(), [&](Settings::Settings& s) {
      s.serverUrl = cloud.baseUrl();
      s.queryTasksTimeout = 1;
      s.updater.restPort = 0;
      s.agent.restPort = 1;
      s.gui.restPort = 1;
      s.client.token = value;
      return Plix10::Services::Error();
    });
    ASSERT_TRUE(written);
  }
  // SSL_CERT_FILE is the variable OpenSSL reads for its CA file; through it the child can verify
  // the scripted cloud without an option of its own.
  std::vector<std::string> environment() const { return {"SSL_CERT_FILE=" + certificates().caCertificate.string()}; }
  std::vector<RecordedRequest> requestsTo(const std::string& method, const std::string& path) const {
    std::vector<RecordedRequest> found;
    for (const auto& request : cloud.requests())
      if (request.method == method && request.path == path) found.push_back(request);
    return found;
  }
  // Searches the posted bodies as plain text. Looking for task 50 would also find 501, so the ids
  // used in one test must not be prefixes of one another.
  bool resultSent(int64_t taskId, const std::string& status) const {
    const auto wanted = "\"task_id\":" + std::to_string(taskId);
    for (const auto& request : requestsTo("POST", "/api/v1/updater/tasks"))
      if (request.body.find(wanted) != std::string::npos &&
          request.body.find("\"status\":\"" + status + "\"") != std::string::npos)
        return true;
    return false;
  }
  void settingsChanged(int port) {
    httplib::Client http("127.0.0.1", port);
    auto answer = http.Post("/api/v1/settings_changed", "", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "{\"error_text\":\"\"}\n");
  }

  ScriptedServer cloud{certificates()};
};

TEST_F(UpdaterExchange, ATokenWrittenAndAnnouncedStartsTheExchangeAndItsTasksRun) {
  Program updater(folder, arguments(), environment());
  const int port = waitForPort();
  ASSERT_NE(port, 0) << logText();
  // The updater makes no cloud calls while it has no token, so the tasks can be scripted after its
  // start without a race.
  cloud.script("GET", "/api/v1/updater/tasks",
               {CannedAnswer{200, {}, transactionJson(5, 501, "__successful_with_result")},
                CannedAnswer{200, {}, transactionJson(6, 601, "no_such_method")}, CannedAnswer{200, {}, ""}});

  token("tok-1");
  settingsChanged(port);
  ASSERT_TRUE(eventually([&] { return !requestsTo("GET", "/api/v1/updater/tasks").empty(); }));
  // The first request is the one checked: nothing may have gone out before the token was there.
  EXPECT_EQ(requestsTo("GET", "/api/v1/updater/tasks").front().header("Authorization"), "JWT tok-1");
  // Task 601 names a method that the updater does not know; its error result must reach the cloud
  // just as the success of 501 does.
  ASSERT_TRUE(eventually([&] { return resultSent(501, "success") && resultSent(601, "error"); })) << logText();

  // Another token keeps the exchange running; its calls carry the new one.
  token("tok-2");
  settingsChanged(port);
  // Requests made before the change carry the old token and stay recorded, so the list is searched
  // for one with the new token.
  ASSERT_TRUE(eventually([&] {
    for (const auto& request : requestsTo("GET", "/api/v1/updater/tasks"))
      if (request.header("Authorization") == "JWT tok-2") return true;
    return false;
  }));
  EXPECT_TRUE(eventually([&] { return !requestsTo("POST", "/api/v1/updater/stat").empty(); }));

  updater.signal(SIGTERM);
  EXPECT_EQ(updater.wait(), 0);
  // The watcher fails with this text when its settings queue breaks, so its absence shows that the
  // token change went through without that restart. The next check keeps both token values out of
  // the log.
  EXPECT_EQ(logText().find("Рестартуем"), std::string::npos);
  EXPECT_EQ(logText().find("tok-"), std::string::npos);
}

TEST_F(UpdaterExchange, AStopDuringALongTaskLosesNothing) {
  // Written before the start, so the watcher finds a token in the initial settings and begins the
  // exchange without an announcement.
  token("tok-1");
  cloud.script("GET", "/api/v1/updater/tasks",
               {CannedAnswer{200, {}, transactionJson(7, 701, "__successful_long", "{\"seconds\":6}")},
                CannedAnswer{200, {}, ""}});
  {
    // The block ends the first process before another one opens the same data folder.
    Program updater(folder, arguments(), environment());
    // Waiting for the method's name in the log makes sure that the task has reached the updater;
    // an earlier signal would stop it with nothing to lose.
    ASSERT_TRUE(eventually([&] { return logText().find("__successful_long") != std::string::npos; })) << logText();
    updater.signal(SIGTERM);
    EXPECT_EQ(updater.wait(), 0);
  }
  // The task kept no result.
  const auto db = (folder / "data" / "updater_db.sqlite3").string();
  // Needs the sqlite3 command line tool on the path. The SQL operator || joins both columns into
  // one text, so a waiting, unfinished task reads idle/0.
  const auto query = "sqlite3 " + db + " \"SELECT status || '/' || finished FROM tasks WHERE task_id = 701\" > " +
                     (folder / "row.txt").string();
  ASSERT_EQ(std::system(query.c_str()), 0);
  EXPECT_EQ(readFileText(folder / "row.txt"), "idle/0\n");
  EXPECT_FALSE(resultSent(701, "success"));

  // Same folders as before, so the second process meets the stored row of 701, still unfinished,
  // and can run it to its end. Only now may a success for it appear at the cloud.
  Program again(folder, arguments(), environment());
  ASSERT_TRUE(eventually([&] { return resultSent(701, "success"); })) << logText();
  again.signal(SIGTERM);
  EXPECT_EQ(again.wait(), 0);
}

}  // namespace
}  // namespace Trevo::Updater
