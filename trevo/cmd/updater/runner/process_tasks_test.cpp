/*
 * Checks which tasks of a transaction run, what is recorded for them and when the runner looks for
 * work. Transactions are written as short words per block, turned into tasks by taskOf and
 * transactionOf, and put into a real SQLite queue. Most checks call pass, which runs one
 * transaction without waiting, and then compare the statuses or codes read back from storage. The
 * loop itself is tested on its own thread with a fake clock.
 */
#include "trevo/cmd/updater/runner/process_tasks.h"

#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "services/testkit/test_folder.h"
#include "trevo/cmd/updater/task_utils/test_queue.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/shell/service_status.h"
#include "trevo/pkg/storage/sqlite_storage.h"
#include "trevo/pkg/tasks/shared_processors.h"
#include "trevo/pkg/tasks/task_error.h"

namespace Trevo::Updater {
namespace {

using Plix10::Services::Context;
using Plix10::Services::FakeTime;

// "ok", "fail", "?" (no processor) or "long"; a trailing "!" sets skip_on_fail.
Tasks::Task taskOf(int64_t id, std::string word) {
  Tasks::Task task;
  task.taskId = id;
  // The word "fail!" sets skipOnFail and goes on as "fail".
  if (!word.empty() && word.back() == '!') {
    task.skipOnFail = true;
    word.pop_back();
  }
  const std::map<std::string, std::string> methods = {{"ok", "__successful_without_result"},
                                                      {"fail", "__failed_without_result"},
                                                      {"?", "no_such_method"},
                                                      {"long", "__successful_long"}};
  // A word missing from the table throws out_of_range, so a typing mistake fails the test instead
  // of making an unknown method.
  task.method = methods.at(word);
  return task;
}

// Four blocks of words; task ids count from 1 across the blocks.
Tasks::Transaction transactionOf(int64_t id, const std::vector<std::string>& blocks) {
  Tasks::Transaction transaction;
  transaction.transactionId = id;
  // Transaction 1 gets the task ids 101, 102 and so on, transaction 2 starts at 201. Up to 99
  // tasks fit before the ids of two transactions meet.
  int64_t taskId = id * 100;
  // The order matches the order of the word lists, so index 0 is prepare and index 3 is finally.
  // More than four lists would run past the end of this array.
  std::optional<Tasks::TaskBlock>* targets[] = {&transaction.prepare, &transaction.process, &transaction.rollback,
                                                &transaction.finally};
  for (size_t i = 0; i < blocks.size(); ++i) {
    std::istringstream words(blocks[i]);
    std::string word;
    Tasks::TaskBlock block;
    while (words >> word) block.tasks.push_back(taskOf(++taskId, word));
    // An empty text leaves the block unset, which is different from a block without tasks.
    if (!block.tasks.empty()) *targets[i] = block;
  }
  return transaction;
}

class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto folder =
        Plix10::Services::Testing::freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Gives the fixture a new storage and a service context to go with it.
    Testing::openTestQueue(folder, storage, service);
    Tasks::registerSharedTaskProcessors();
    // The service error status is shared by the whole process, so a message left by an earlier
    // test has to be cleared.
    Shell::serviceInfoErrors().setLastTask("", false);
  }
  // Runs what the storage hands out next.
  void pass() {
    // Repeats one round of the runner's loop without its sleep. A second call picks up the tasks
    // that still have no result.
    auto next = storage->GetNextTransaction();
    ASSERT_TRUE(next);
    doProcessTasks(*storage, *next, service);
  }
  // The statuses in task-id order, blank-separated.
  std::string statuses() {
    Tasks::PaginationInfo page;
    auto tasks = storage->GetTasksFullInfo(page);
    // The map sorts by task id, so the text does not depend on the order in which the storage
    // lists the tasks.
    std::map<int64_t, std::string> byId;
    for (const auto& task : *tasks) byId[task.taskId] = task.status;
    std::string text;
    // The blank goes before each status but the first: a success and then an error give "success
    // error".
    for (const auto& [id, status] : byId) text += (text.empty() ? "" : " ") + status;
    return text;
  }
  // Tasks without a result are left out, so the size of the map tells how many were finished.
  std::map<int64_t, int32_t> codes() {
    Tasks::PaginationInfo page;
    std::map<int64_t, int32_t> byId;
    const auto tasks = storage->GetTasksFullInfo(page);
    for (const auto& task : *tasks)
      if (task.result) byId[task.taskId] = task.result->code;
    return byId;
  }

  Log::CapturedLog log;
  std::shared_ptr<Storage::Sqlite3> storage;
  Context service;
};

// Each case gives the statuses after one pass and after two. With prepare "ok fail ok", the first
// pass writes the third task as not executed, leaves process and rollback idle and still runs
// finally. The second pass gets only the two idle tasks and starts with no error, so both succeed.
TEST_F(Runner, BlockRulesAndLeftOverTasksOfALaterPass) {
  const struct {
    const char* name;
    std::vector<std::string> blocks;
    std::string afterFirst, afterSecond;
  } cases[] = {
      {"all succeed",
       {"ok", "ok ok", "ok ok", "ok"},
       "success success success success success success",
       "success success success success success success"},
      {"prepare fails",
       {"ok fail ok", "ok", "ok", "ok"},
       "success error not_executed idle idle success",
       "success error not_executed success success success"},
      {"process fails",
       {"", "fail ok", "ok", "ok"},
       "error not_executed idle success",
       "error not_executed success success"},
      {"the left-over process fails again", {"fail", "fail", "ok", ""}, "error idle idle", "error error idle"},
      {"an unknown method does not end its block",
       {"? ok", "ok", "", ""},
       "error success success",
       "error success success"},
      {"skip_on_fail lets the block go on",
       {"fail! ok", "ok", "", ""},
       "error success success",
       "error success success"},
      {"a skip_on_fail failure last in prepare holds process back",
       {"ok fail!", "ok", "", "ok"},
       "success error idle success",
       "success error success success"},
      {"rollback runs every task",
       {"", "ok", "fail ok", "fail ok"},
       "success error success error success",
       "success error success error success"},
  };
  int64_t id = 0;
  for (const auto& c : cases) {
    // The number goes into the transaction id, the task ids and the folder name, so it has to
    // differ for each case.
    ++id;
    ASSERT_EQ(storage->AddTransaction(transactionOf(id, c.blocks)), nullptr);
    pass();
    EXPECT_EQ(statuses(), c.afterFirst) << c.name;
    // The second pass is made even when the first finished everything; the statuses must then stay
    // as they were.
    pass();
    EXPECT_EQ(statuses(), c.afterSecond) << c.name;
    // A fresh storage per case keeps the statuses readable.
    const auto folder = Plix10::Services::Testing::freshTestFolder(std::string("case") + std::to_string(id));
    // Replaces the storage, as statuses would otherwise list the tasks of earlier cases too.
    Testing::openTestQueue(folder, storage, service);
  }
}

TEST_F(Runner, ResultCodesAndTheServiceErrorStatus) {
  ASSERT_EQ(storage->AddTransaction(transactionOf(1, {"? fail ok", "ok", "", ""})), nullptr);
  pass();
  const auto byId = codes();
  // The three results belong to prepare: 101 has no processor, 102 fails and 103 is not executed.
  // Task 104 in process is held back and has none.
  ASSERT_EQ(byId.size(), 3u) << statuses();
  EXPECT_EQ(byId.at(101), Tasks::kCodeUnknownMethod);
  EXPECT_EQ(byId.at(103), Tasks::kCodeNotExecuted);
  const auto status = Shell::serviceInfoErrors().get();
  // The flag is set only when a stop interrupts a task, not when a task fails.
  EXPECT_FALSE(status.failStatus);
  EXPECT_TRUE(log->contains("Задание №102 завершено с ошибкой ["));
  // Task 103 is written directly, without going through processTaskResult, so the message of task
  // 102 is still the last one.
  EXPECT_EQ(status.lastTaskErr.rfind("Задание №102 завершено с ошибкой [", 0), 0u) << status.lastTaskErr;
}

TEST_F(Runner, AStopDuringATaskLeavesItAndTheRestForTheNextStart) {
  ASSERT_EQ(storage->AddTransaction(transactionOf(1, {"ok", "long ok", "", "ok"})), nullptr);
  // Cancelling before the pass needs no second thread: the short task still succeeds, and the long
  // one ends as interrupted.
  service.cancel();
  pass();
  // Task 102 gets no result, 103 is not marked as not executed, and 104 in finally does not run
  // either.
  EXPECT_EQ(statuses(), "success idle idle idle");
  const auto status = Shell::serviceInfoErrors().get();
  EXPECT_TRUE(status.failStatus);
  EXPECT_EQ(status.lastTaskErr, "Задание №102 прервано из-за завершения приложения");
}

TEST_F(Runner, TheLoopLooksForWorkEveryFiveSecondsUntilTheServiceEnds) {
  auto time = std::make_shared<FakeTime>(FakeTime::TimePoint(std::chrono::seconds(1798761600)), true);
  // The loop blocks until the service ends, so it needs a thread of its own while the test moves
  // the clock.
  std::thread runner([&] { ProcessTasks(service, time); });
  // The runner is known to be in its first sleep before the transaction is added, so the work has
  // to be found by a later look.
  ASSERT_TRUE(time->waitForSleepers(1));
  ASSERT_EQ(storage->AddTransaction(transactionOf(1, {"", "ok", "", ""})), nullptr);
  // Each round: the runner sleeps, the clock moves on by the period.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The limit is real time and only keeps a broken runner from holding the test forever.
  while (statuses() != "success" && std::chrono::steady_clock::now() < until) {
    // The clock is moved only when the runner is asleep, so that each step ends a sleep.
    ASSERT_TRUE(time->waitForSleepers(1));
    time->advance(kTaskPeriod);
  }
  // The cancel makes the sleep return false, which lets the loop end and the join return.
  service.cancel();
  runner.join();
  EXPECT_EQ(statuses(), "success");
  // Read after the join, when the runner can no longer add to the list.
  for (const auto wait : time->sleeps()) EXPECT_EQ(wait, std::chrono::nanoseconds(kTaskPeriod));
}

}  // namespace
}  // namespace Trevo::Updater
