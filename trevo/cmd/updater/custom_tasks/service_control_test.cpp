/*
 * Runs the tasks that start, stop and restart the sibling services, and the one that cancels
 * queued tasks, against shell scripts and a fake HTTP sibling. A test writes the siblings' ports
 * to the settings file, may fix a script's exit status or sleep, and sends a method straight to
 * its registered processor. It then checks the outcome's error, the arguments the scripts
 * recorded, the requests the fake received or the results in storage. The fixture's folder,
 * settings file, storage and context tie these steps together, so ports are written before a
 * service task runs.
 */
#include "trevo/cmd/updater/custom_tasks/service_control.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "services/platform/folders.h"
#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"
#include "trevo/cmd/updater/custom_tasks/fake_sibling.h"
#include "trevo/cmd/updater/task_utils/test_queue.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/config_lock.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/folders.h"
#include "trevo/pkg/storage/sqlite_storage.h"
#include "trevo/pkg/tasks/task_error.h"

namespace Trevo::Updater {
namespace {

namespace fs = std::filesystem;
using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::Testing::closedPort;
using Plix10::Services::Testing::readFileText;
using Testing::FakeSibling;

// A sibling program that records its arguments, sleeps and exits as the
// files beside it say.
void writeFakeProgram(const fs::path& file) {
  // The script takes its folder and name from $0, so one text serves every program. It appends its
  // arguments to name.args before it sleeps, which leaves a trace even of a run that is killed.
  // Without name.status it exits with 0.
  std::ofstream(file) << "#!/bin/sh\n"
                         "here=$(dirname \"$0\")\n"
                         "name=$(basename \"$0\")\n"
                         "echo \"$@\" >> \"$here/$name.args\"\n"
                         "[ -f \"$here/$name.sleep\" ] && sleep \"$(cat \"$here/$name.sleep\")\"\n"
                         "exit \"$(cat \"$here/$name.status\" 2>/dev/null || echo 0)\"\n";
  // An ofstream creates the file without execute permission, so the script could not be started
  // before this call. The stream above is a temporary and has already closed the file here.
  fs::permissions(file, fs::perms(0755));
}

class ServiceControl : public ::testing::Test {
 protected:
  // The folder provider and the install variable are in place before the binary folder is asked
  // for, so the scripts are written under the test's own folder.
  void SetUp() override {
    // The folder carries the running test's name, which keeps argument and status files of one
    // test away from another.
    folder =
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Shell::setFolderProvider(std::make_shared<Plix10::Services::FixedFolders>(folder));
    Settings::setConfigLockFolder(folder / "locks");
    ::setenv("TREVO_INSTALL_DIR", (folder / "install").c_str(), 1);
    bin = Shell::GetBinaryDir();
    fs::create_directories(bin);
    writeFakeProgram(bin / "quen-service-agent");
    writeFakeProgram(bin / "quen-service-agent-gui");
    settingsFile = (folder / "config.yaml").string();
    Testing::openTestQueue(folder, storage, context, settingsFile);
  }
  // These settings belong to the process, not to the fixture, so a later test would inherit them
  // if they were not undone.
  void TearDown() override {
    ::unsetenv("TREVO_INSTALL_DIR");
    Settings::setConfigLockFolder(std::nullopt);
    Shell::setFolderProvider(nullptr);
  }
  // Each call starts again from the default settings and replaces both ports. It returns nothing
  // because ASSERT_EQ can only be used in a void function.
  void ports(int agent, int gui) {
    auto settings = Settings::defaultSettings();
    settings.agent.restPort = agent;
    settings.gui.restPort = gui;
    ASSERT_EQ(Settings::SetSettings(settingsFile, settings), nullptr);
  }
  // Writes the files the script reads when it runs, so this has to come before the task. A sleep
  // of 0 writes no file and leaves an earlier sleep in force.
  void program(const std::string& name, int status, int sleepSeconds = 0) {
    std::ofstream(bin / (name + ".status")) << status;
    if (sleepSeconds) std::ofstream(bin / (name + ".sleep")) << sleepSeconds;
  }
  // An empty text is how the tests tell that the program was not started.
  std::string argumentsOf(const std::string& name) const { return readFileText(bin / (name + ".args")); }
  // Registers the processors first, because the lookup by method name needs them, and then calls
  // the processor without the queue. The outcome therefore comes back to the test and is not
  // written to storage here.
  Tasks::TaskOutcome run(const std::string& method, Json::Value params = Json::nullValue) {
    registerUpdaterTaskProcessors();
    Tasks::Task task;
    task.taskId = 7;
    task.method = method;
    task.params = params;
    return Tasks::GetTaskProcessorCtor(method)(context)->ProcessTask(task);
  }
  // The path goes into the JSON text unescaped, so it must hold no quote or backslash.
  std::string infoNaming(const fs::path& program) const {
    return "{\"service_version\":\"2.0\",\"driver_version\":\"10\",\"executable_path\":\"" + program.string() +
           "\",\"executable_hash\":\"ab\"}";
  }

  Log::CapturedLog log;
  fs::path folder, bin;
  std::string settingsFile;
  std::shared_ptr<Storage::Sqlite3> storage;
  Context context;
};

// The prefix and a command make a method name, as "QAS_" and "stop" give "QAS_stop". The program
// is the script's file name, which also names its args, status and sleep files.
struct Sibling {
  const char* prefix;
  const char* program;
};
const Sibling kSiblings[] = {{"QAS_", "quen-service-agent"}, {"QG_", "quen-service-agent-gui"}};

// With nothing listening on the port, a stop counts as done: no error and no program started. Each
// sibling has its own args file, so the first round cannot disturb the second one's check.
TEST_F(ServiceControl, StopOfASiblingThatIsNotRunningSucceedsWithoutRunningAnything) {
  for (const auto& sibling : kSiblings) {
    ports(closedPort(), closedPort());
    const auto outcome = run(std::string(sibling.prefix) + "stop");
    EXPECT_EQ(outcome.error, nullptr) << sibling.prefix << errorText(outcome.error);
    EXPECT_EQ(argumentsOf(sibling.program), "");
    // Restart needs the sibling's answer: refused is a failure there.
    const auto restart = run(std::string(sibling.prefix) + "restart");
    // Checked with ASSERT because the next line reads the text of this error.
    ASSERT_NE(restart.error, nullptr);
    EXPECT_NE(errorText(restart.error).find("connection refused"), std::string::npos) << errorText(restart.error);
  }
}

// The fake reports the planted script as its executable, while the installed script is the one
// expected to record the commands.
TEST_F(ServiceControl, TheInstallationsProgramRunsWhateverPathTheSiblingNames) {
  // Whoever answers on the sibling's port names a program of its own.
  const auto planted = folder / "planted";
  writeFakeProgram(planted);
  for (const auto& sibling : kSiblings) {
    // A new fake is made for each sibling and lives for one round, so the ports have to be written
    // again after it.
    FakeSibling api(infoNaming(planted));
    ports(api.port(), api.port());
    for (const char* command : {"stop", "restart"}) {
      const auto outcome = run(std::string(sibling.prefix) + command);
      EXPECT_EQ(outcome.error, nullptr) << errorText(outcome.error);
    }
    EXPECT_EQ(run(std::string(sibling.prefix) + "start").error, nullptr);
    // The script appends one line per run, so this also checks the order: stop, restart, start.
    EXPECT_EQ(argumentsOf(sibling.program), "--service=stop\n--service=restart\n--service=start\n");
    // The reported path is not run, but it is expected to appear in the log.
    EXPECT_TRUE(log->contains(planted.string()));
  }
  // The planted script would have created this file on its first run, so its absence shows that it
  // never ran.
  EXPECT_FALSE(fs::exists(folder / "planted.args"));
}

TEST_F(ServiceControl, AFailedStopFallsBackToTheShutdownRoute) {
  FakeSibling api(infoNaming(bin / "quen-service-agent"));
  ports(api.port(), api.port());
  // Status 3 makes the stop command fail although the sibling still answers on its port.
  program("quen-service-agent", 3);
  const auto outcome = run("QAS_stop");
  EXPECT_EQ(outcome.error, nullptr) << errorText(outcome.error);
  const auto requests = api.requests();
  // Guards the two lookups below. Further requests are allowed, so only the first two are
  // compared.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0], "GET /api/v1/service_info");
  EXPECT_EQ(requests[1], "GET /api/v1/service_shutdown");
}

// Unlike stop, these two commands have no other route to success: the script's status 4 becomes
// the task's error text.
TEST_F(ServiceControl, FailuresOfTheCommandFailStartAndRestart) {
  FakeSibling api(infoNaming(bin / "quen-service-agent"));
  ports(api.port(), api.port());
  program("quen-service-agent", 4);
  for (const char* method : {"QAS_start", "QAS_restart"}) {
    const auto outcome = run(method);
    ASSERT_NE(outcome.error, nullptr) << method;
    EXPECT_EQ(errorText(outcome.error), "exit status 4");
  }
}

TEST_F(ServiceControl, ACommandThatOutlastsItsTimeoutIsKilledAndTheTaskFails) {
  ports(closedPort(), closedPort());
  // Left alone, the script would exit with 0 after 30 s, so its own status cannot be the reason
  // for the error.
  program("quen-service-agent-gui", 0, 30);
  Json::Value params;
  params["timeout"] = 1.9;  // the fraction is dropped: one second
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = run("QG_start", params);
  ASSERT_NE(outcome.error, nullptr);
  // Not a timing assertion: the sleep of 30 s did not run to its end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
}

// The number arrives as a string, and the test expects an exception instead of an outcome with an
// error. The empty arguments show that it comes before the program is started.
TEST_F(ServiceControl, ATimeoutThatIsNotANumberFaults) {
  ports(closedPort(), closedPort());
  Json::Value params;
  params["timeout"] = "5";
  EXPECT_THROW(run("QAS_start", params), Plix10::Services::Fault);
  EXPECT_EQ(argumentsOf("quen-service-agent"), "");
}

TEST_F(ServiceControl, TaskTextsFollowTheTable) {
  // This test looks the processors up itself instead of going through run, so it has to register
  // them too.
  registerUpdaterTaskProcessors();
  const std::pair<const char*, const char*> rows[] = {
      {"QAS_stop", "Остановка сервиса Quen "},          {"QAS_start", "Запуск сервиса Quen Trevo"},
      {"QAS_restart", "Перезапуск сервиса Quen Trevo"}, {"QG_stop", "Остановка сервиса Quen Trevo GUI"},
      {"QG_start", "Запуск сервиса Quen Trevo GUI"},    {"QG_restart", "Перезапуск сервиса Quen Trevo GUI"},
      {"task_cancel", "Отмена заданий в очереди"},
  };
  for (const auto& [method, text] : rows) {
    auto processor = Tasks::GetTaskProcessorCtor(method)(context);
    EXPECT_EQ(processor->TaskString(Json::nullValue).text, text);
    EXPECT_EQ(processor->ResultString(Json::nullValue).text, "");
  }
}

// Fills only the process block. The caller picks the task ids, so the tests can name them in what
// they expect.
Tasks::Transaction transactionOf(int64_t id, std::vector<int64_t> taskIds) {
  Tasks::Transaction transaction;
  transaction.transactionId = id;
  // The block is optional and has to be given a value before tasks can be added through it.
  transaction.process = Tasks::TaskBlock{};
  for (auto taskId : taskIds) {
    Tasks::Task task;
    task.taskId = taskId;
    task.method = "__successful_without_result";
    transaction.process->tasks.push_back(task);
  }
  return transaction;
}

// The ids 10, 11 and 12 lie in two transactions, so the cancel has to reach past the first one.
// The tasks are never run; each is expected to hold a cancelled result, which shows as status
// "error".
TEST_F(ServiceControl, TaskCancelWithoutParametersCancelsEverythingUpToTheLastKnownId) {
  ports(closedPort(), closedPort());
  ASSERT_EQ(storage->AddTransaction(transactionOf(1, {10, 11})), nullptr);
  ASSERT_EQ(storage->AddTransaction(transactionOf(2, {12})), nullptr);
  const auto outcome = run("task_cancel");
  EXPECT_EQ(outcome.error, nullptr);
  Tasks::PaginationInfo page;
  auto tasks = storage->GetTasksFullInfo(page);
  ASSERT_TRUE(tasks);
  ASSERT_EQ(tasks->size(), 3u);
  for (const auto& task : *tasks) {
    ASSERT_TRUE(task.result);
    EXPECT_EQ(task.result->code, Tasks::kCodeCancelled);
    EXPECT_EQ(task.result->codeDescription, "Задание отменено");
    EXPECT_EQ(task.status, "error");
  }
  // With a result on each task, nothing is left for the runner to take.
  EXPECT_TRUE(storage->GetNextTransaction()->empty());
}

// The word "ten" stands where a number belongs. The task fails as a whole, and task 10 must still
// be without a result, so nothing was cancelled on the way.
TEST_F(ServiceControl, TaskCancelParametersThatDoNotDecodeFailTheTask) {
  ASSERT_EQ(storage->AddTransaction(transactionOf(1, {10})), nullptr);
  Json::Value params;
  params["taskIdStart"] = "ten";
  EXPECT_NE(run("task_cancel", params).error, nullptr);
  Tasks::PaginationInfo page;
  EXPECT_FALSE(storage->GetTasksFullInfo(page)->front().result);
}

}  // namespace
}  // namespace Trevo::Updater
