/*
 * Checks the SQLite queue through its own methods and through the sqlite3 command line, which
 * reads the file as another process would. Each test gets a queue in a folder named after it, with
 * a fake clock and a captured log. The usual path is to add a transaction, read tasks back to
 * learn their row ids, finish those rows through Tasks::WriteResult, and then look at the next
 * transaction, the rows or the log. Tests that compare the program's output need sqlite3 on the
 * PATH.
 */
#include "trevo/pkg/storage/sqlite_storage.h"

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "services/platform/go_format.h"
#include "services/testkit/test_folder.h"
#include "trevo/pkg/log/memory_sink.h"
#include "trevo/pkg/tasks/task_error.h"

namespace Trevo::Storage {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Plix10::Services::errorText;
using Plix10::Services::FakeTime;
using Plix10::Services::Fault;
using Plix10::Services::Testing::freshTestFolder;
using Tasks::Task;
using Tasks::Transaction;

// What the sqlite3 program prints for a statement on the file.
std::string sqlite3Program(const fs::path& file, const std::string& sql) {
  // The shell sees the path in single quotes and the SQL in double quotes, so SQL texts in these
  // statements use single quotes. Error messages are folded into the output and show up in a
  // failed comparison.
  const std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\" 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "<no sqlite3>";
  std::string out;
  // Longer lines arrive in pieces of up to 255 characters and are joined again. fgets keeps the
  // newline, so the expected texts end in one.
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  ::pclose(pipe);
  return out;
}

// Both time bounds stay empty, so the task is due as soon as it is stored.
Task task(int64_t id, std::string method = "__log") {
  Task t;
  t.taskId = id;
  t.method = std::move(method);
  return t;
}

// An empty prepare list leaves that block absent, while the process block is present even with no
// tasks.
Transaction transaction(int64_t id, std::vector<Task> process, std::vector<Task> prepare = {}) {
  Transaction tx;
  tx.transactionId = id;
  tx.process = Tasks::TaskBlock{std::move(process)};
  if (!prepare.empty()) tx.prepare = Tasks::TaskBlock{std::move(prepare)};
  return tx;
}

// The ids come in the order of blocks(), prepare before process; absent blocks are skipped.
std::vector<int64_t> taskIds(const Transaction& tx) {
  std::vector<int64_t> ids;
  for (const auto& [name, block] : tx.blocks())
    if (*block)
      for (const auto& t : (*block)->tasks) ids.push_back(t.taskId);
  return ids;
}

class Queue : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = freshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    file = folder / "updater_db.sqlite3";
    time = std::make_shared<FakeTime>();
    db = NewSqlite3(file, time);
  }
  // The row id alone selects the row; a null error stores "success" with code 0. A failed
  // ASSERT_EQ leaves this helper but not the test that called it.
  void finishTask(int64_t rowId, Plix10::Services::Error error = nullptr) {
    Task t;
    t.rowId = rowId;
    ASSERT_EQ(Tasks::WriteResult(*db, t, std::nullopt, error), nullptr);
  }
  // Members are constructed before SetUp runs, so the capture already holds the lines logged while
  // the queue is opened; being declared before db, it also outlives it.
  Log::CapturedLog log;
  fs::path folder, file;
  std::shared_ptr<FakeTime> time;
  std::shared_ptr<Sqlite3> db;
};

TEST_F(Queue, TheSchemaIsSeenByTheSqlite3Program) {
  EXPECT_EQ(sqlite3Program(file, ".tables"), "status  tasks \n");
  EXPECT_EQ(sqlite3Program(file, "PRAGMA user_version"), "1\n");
  EXPECT_EQ(sqlite3Program(file, "SELECT name FROM sqlite_master WHERE type = 'trigger'"), "tasks_cleanup\n");
  EXPECT_TRUE(log->contains("INFO Оптимизация БД..."));
  EXPECT_TRUE(log->contains("INFO Оптимизация БД завершена"));

  // Task 100 is the last argument but belongs to the prepare block, so its row is inserted first
  // and leads the listing below.
  auto tx = transaction(10, {task(101), task(102, "cache_clear")}, {task(100)});
  // The value holds one backslash, which JSON escapes, so the stored params text shows two.
  tx.process->tasks[0].params["path"] = "C:\\a";
  ASSERT_EQ(db->AddTransaction(tx), nullptr);
  EXPECT_EQ(sqlite3Program(file, "SELECT task_id, class, method, status, params, finished FROM tasks ORDER BY id"),
            "100|prepare|__log|idle|{}|0\n"
            R"(101|process|__log|idle|{"path":"C:\\a"}|0)"
            "\n"
            "102|process|cache_clear|idle|{}|0\n")
      << sqlite3Program(file, "SELECT params FROM tasks");
  EXPECT_EQ(sqlite3Program(file, "SELECT key, value FROM status"), "last_task_server_id|102\n");
}

TEST_F(Queue, AnOlderFileIsUpgradedAndRowsWithAFinishingTimeMarkedFinished) {
  const auto old = folder / "old.sqlite3";
  // This table has no params or result columns. Row 5 has a finishing time yet finished = 0, and
  // row 6 is still waiting; opening must mark only row 5 finished, add result_sent as 0 to both,
  // and leave task 6 to be handed out.
  sqlite3Program(old,
                 "CREATE TABLE tasks (id INTEGER PRIMARY KEY AUTOINCREMENT, transaction_id INTEGER, task_id INTEGER, "
                 "class TEXT, method TEXT, created_time TEXT, finished_time TEXT, status TEXT, finished INTEGER);"
                 "INSERT INTO tasks (transaction_id, task_id, class, method, created_time, finished_time, status, "
                 "finished) VALUES (1, 5, 'process', '__log', '2026-01-01 10:00:00', '2026-01-01 10:00:05', "
                 "'success', 0), (1, 6, 'process', '__log', '2026-01-01 10:00:00', NULL, 'idle', 0);");
  auto upgraded = NewSqlite3(old, time);
  EXPECT_EQ(sqlite3Program(old, "SELECT task_id, finished, result_sent FROM tasks ORDER BY id"), "5|1|0\n6|0|0\n");
  auto next = upgraded->GetNextTransaction();
  ASSERT_TRUE(next.ok()) << errorText(next.error());
  EXPECT_EQ(taskIds(*next), std::vector<int64_t>{6});
}

TEST_F(Queue, OpeningFaultsCarryTheServicesTexts) {
  const struct {
    fs::path path;
    // The first path lies in a folder that does not exist, so the open itself fails. SQLite reads
    // a file's header only when a statement needs it, so the 4096 bytes of 'x' are noticed later,
    // while the schema is created.
    std::string prefix;
  } cases[] = {{folder / "missing" / "db.sqlite3", "Не удалось открыть БД - "},
               {folder / "not-a-database", "Ошибка создания - "}};
  std::ofstream(folder / "not-a-database") << std::string(4096, 'x');
  for (const auto& c : cases) {
    try {
      NewSqlite3(c.path, time);
      ADD_FAILURE() << c.path;
    } catch (const Fault& fault) {
      // A match at position 0 means the text starts with the prefix; what follows is the cause and
      // is not compared.
      EXPECT_EQ(fault.text().rfind(c.prefix, 0), 0u) << fault.text();
    }
  }
}

TEST_F(Queue, TheNextTransactionIsTheOldestWithTasksInsideTheirWindow) {
  const auto start = time->now();
  auto later = task(2);
  // The bounds are written with offsets of +3, -5 and 0 hours, so they compare correctly only if
  // the offset is applied before the local reading is stored.
  later.delayToDateTime = Plix10::Services::formatRfc3339(start + 1h, 3 * 3600);
  auto expired = task(3);
  expired.delayUpToDateTime = Plix10::Services::formatRfc3339(start - 1s, -5 * 3600);
  auto open = task(4);
  open.delayToDateTime = Plix10::Services::formatRfc3339(start - 1min, 0);
  open.delayUpToDateTime = Plix10::Services::formatRfc3339(start + 2h, 0);
  ASSERT_EQ(db->AddTransaction(transaction(10, {task(1), later, expired, open})), nullptr);
  // Transaction 20 is one minute younger, so 10 goes first while it has a due task.
  time->advance(1min);
  ASSERT_EQ(db->AddTransaction(transaction(20, {task(5)}, {task(6)})), nullptr);

  auto next = db->GetNextTransaction();
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next->transactionId, 10);
  EXPECT_EQ(taskIds(*next), (std::vector<int64_t>{1, 4}));
  EXPECT_FALSE(next->prepare.has_value()) << "only blocks with waiting tasks";
  // The first 19 characters are the date and time to the second, without fraction or offset.
  EXPECT_EQ(next->process->tasks[1].delayUpToDateTime.substr(0, 19),
            Shell::TimeStamp::local(start + 2h).text().substr(0, 19));

  // With 1 and 4 finished, transaction 10 holds only task 2, due at start + 1h, and task 3, which
  // expired at start - 1s. It is passed over for 20 without blocking the queue.
  for (const auto& t : next->process->tasks) finishTask(t.rowId);
  next = db->GetNextTransaction();
  EXPECT_EQ(next->transactionId, 20) << "the delayed task's time has not come";
  EXPECT_EQ(taskIds(*next), (std::vector<int64_t>{6, 5}));
  ASSERT_TRUE(next->prepare.has_value());
  for (const auto& t : next->prepare->tasks) finishTask(t.rowId);
  for (const auto& t : next->process->tasks) finishTask(t.rowId);

  // The clock now reads start + 1h 1min, past the lower bound of task 2.
  time->advance(1h);
  next = db->GetNextTransaction();
  EXPECT_EQ(next->transactionId, 10);
  EXPECT_EQ(taskIds(*next), std::vector<int64_t>{2}) << "the expired task never comes";
  finishTask(next->process->tasks[0].rowId);

  // With nothing due the call succeeds with an empty transaction, so a caller must test empty() as
  // well as ok().
  next = db->GetNextTransaction();
  ASSERT_TRUE(next.ok());
  EXPECT_TRUE(next->empty());
}

TEST_F(Queue, AnUnreadableBoundSetsNoBoundWithAWarning) {
  auto odd = task(1);
  odd.delayToDateTime = "tomorrow";
  ASSERT_EQ(db->AddTransaction(transaction(1, {odd})), nullptr);
  EXPECT_TRUE(log->contains("WARN"));
  EXPECT_EQ(taskIds(*db->GetNextTransaction()), std::vector<int64_t>{1});
}

TEST_F(Queue, BoundsAtTheZeroTimeOrBeyondTheClockSetNoBound) {
  struct Case {
    const char* text;
    bool warned;
  };
  // The second text is the same instant as the first, 03:00 at +03:00 being 00:00 UTC, and both
  // count silently as unset. Signed 64-bit nanoseconds from 1970 reach about 292 years either way,
  // so the years 3000 and 1600 cannot be held and are warned about.
  const Case kCases[] = {{"0001-01-01T00:00:00Z", false},
                         {"0001-01-01T03:00:00+03:00", false},
                         {"3000-01-01T00:00:00Z", true},
                         {"1600-01-01T00:00:00+03:00", true}};
  int64_t id = 0;
  for (const auto& c : kCases) {
    // The log runs on through the loop, so only growth during the direct wallBound call counts;
    // AddTransaction comes after that check.
    const auto before = log->lines().size();
    EXPECT_EQ(Storage::wallBound(c.text, "delayToDateTime"), std::nullopt) << c.text;
    EXPECT_EQ(log->lines().size() > before, c.warned) << c.text;
    auto bounded = task(++id);
    // Setting both bounds catches either mistake: 3000 applied as a lower bound would hold the
    // task back, and 1600 applied as an upper bound would expire it.
    bounded.delayToDateTime = c.text;
    bounded.delayUpToDateTime = c.text;
    ASSERT_EQ(db->AddTransaction(transaction(id, {bounded})), nullptr) << c.text;
    auto next = db->GetNextTransaction();
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(taskIds(*next), std::vector<int64_t>{id}) << c.text;
    // Unless it is finished, this older task would be returned again in the next round.
    finishTask(next->process->tasks[0].rowId);
  }
}

TEST_F(Queue, ATransactionIsStoredWholeOrNotAtAll) {
  ASSERT_EQ(db->AddTransaction(transaction(1, {task(7)})), nullptr);
  // The trigger is added from outside the queue and refuses the second of three inserts, when task
  // 8 is already written and task 10 is not. A count of 1 below shows that task 8 was rolled back
  // too.
  sqlite3Program(file,
                 "CREATE TRIGGER refuse BEFORE INSERT ON tasks WHEN NEW.method = 'boom' "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto error = db->AddTransaction(transaction(2, {task(8), task(9, "boom"), task(10)}));
  EXPECT_EQ(errorText(error), "refused");
  EXPECT_EQ(sqlite3Program(file, "SELECT count(*) FROM tasks"), "1\n");
  EXPECT_EQ(*db->GetLastTaskServerID(), 7) << "the last server task id stays where it was";
}

TEST_F(Queue, TaskRangesCarryTheNoResultCode) {
  EXPECT_EQ(*db->GetLastTaskServerID(), 0);
  ASSERT_EQ(db->AddTransaction(transaction(1, {task(1), task(2), task(3), task(4), task(5)})), nullptr);
  EXPECT_EQ(*db->GetLastTaskServerID(), 5);
  const auto stored = *db->GetTasks(1, 5);
  // The task fails with code 9, yet its resultCode reads 0 below: in a range that field tells only
  // whether a result is stored, and the status tells how it ended.
  finishTask(stored[1].rowId, Tasks::taskError(9, "failed"));

  // Both ends are included, so 2 to 4 gives three tasks.
  const auto range = db->GetTasks(2, 4);
  ASSERT_TRUE(range.ok());
  ASSERT_EQ(range->size(), 3u);
  EXPECT_EQ((*range)[0].taskId, 2);
  EXPECT_EQ((*range)[0].resultCode, 0) << "a result is stored";
  EXPECT_EQ((*range)[0].status, "error");
  // The largest int32 stands for no stored result, since 0 already means there is one.
  EXPECT_EQ((*range)[1].resultCode, 2147483647);
  EXPECT_EQ((*range)[1].status, "idle");
  EXPECT_TRUE(db->GetTasks(6, 9)->empty());
}

TEST_F(Queue, PagesAreNewestFirstAndANegativeLimitMeansAll) {
  ASSERT_EQ(db->AddTransaction(transaction(1, {task(1)})), nullptr);
  time->advance(1min);
  auto withParams = task(2, "__successful_with_result");
  withParams.params["a"] = 1;
  ASSERT_EQ(db->AddTransaction(transaction(2, {withParams, task(3)})), nullptr);
  // Reading the task back supplies the row id that WriteResult needs.
  auto second = db->GetTasks(2, 2)->at(0);
  Json::Value data;
  data["result"] = "ok";
  ASSERT_EQ(Tasks::WriteResult(*db, second, Tasks::TaskResult{data}, nullptr), nullptr);

  const struct {
    int64_t offset, limit;
    std::vector<int64_t> ids;
    // A negative limit is replaced by the total count, not by the rows returned: offset 1 with
    // limit -5 gives two ids but a limit of 3. An offset past the end gives an empty page, not an
    // error.
    int64_t usedLimit;
  } cases[] = {{0, -1, {3, 2, 1}, 3}, {0, 2, {3, 2}, 2}, {1, -5, {2, 1}, 3}, {5, 2, {}, 2}};
  for (const auto& c : cases) {
    Tasks::PaginationInfo page{c.offset, c.limit, 0};
    auto tasks = db->GetTasksFullInfo(page);
    ASSERT_TRUE(tasks.ok());
    std::vector<int64_t> ids;
    for (const auto& t : *tasks) ids.push_back(t.taskId);
    EXPECT_EQ(ids, c.ids) << c.offset << "/" << c.limit;
    EXPECT_EQ(page.count, 3);
    EXPECT_EQ(page.limit, c.usedLimit);
  }

  // The defaults, offset 0 and limit -1, ask for everything; newest first puts task 3 at index 0
  // and task 2 at index 1.
  Tasks::PaginationInfo page;
  const auto tasks = *db->GetTasksFullInfo(page);
  const auto& done = tasks[1];
  EXPECT_EQ(done.task.method, "__successful_with_result");
  EXPECT_EQ(done.task.taskClass, "process");
  EXPECT_EQ(done.task.params["a"].asInt(), 1);
  ASSERT_TRUE(done.result.has_value());
  EXPECT_EQ(done.result->code, 0);
  EXPECT_EQ(done.result->data["result"].asString(), "ok");
  ASSERT_TRUE(done.finishedTime.has_value());
  EXPECT_EQ(done.status, "success");
  EXPECT_FALSE(tasks[0].result.has_value());
  EXPECT_TRUE(tasks[0].task.params.isObject());
  EXPECT_TRUE(tasks[0].task.params.empty());
  // The stored wall reading is shown unshifted with the local offset.
  const auto created = Shell::TimeStamp::local(time->now());
  EXPECT_EQ(tasks[0].createdTime.text(), created.text());
  EXPECT_EQ(sqlite3Program(file, "SELECT created_time FROM tasks WHERE task_id = 3"), created.wallText() + "\n");
}

TEST_F(Queue, AResultForAGoneRowIsNoRowsAffected) {
  Task gone;
  // The table is empty, so no row matches; the update must report that rather than succeed
  // silently.
  gone.rowId = 999;
  EXPECT_EQ(errorText(db->SetTaskResult(gone, "success")), "no rows affected");
}

TEST_F(Queue, UnsentResultsWaitUntilMarkedAndTheCleanUpKeepsTheFileBounded) {
  ASSERT_EQ(db->AddTransaction(transaction(1, {task(1), task(2), task(3)})), nullptr);
  const auto stored = *db->GetTasks(1, 3);
  finishTask(stored[0].rowId);
  finishTask(stored[1].rowId, Tasks::taskError(Tasks::kCodeNotExecuted, "Задание не выполнялось"));
  auto unsent = db->GetUnsentResults(100);
  ASSERT_EQ(unsent->size(), 2u);
  // Results come oldest first, so index 1 is task 2. Task 3 has no result and is not listed.
  EXPECT_EQ((*unsent)[1].status, "not_executed");
  EXPECT_EQ((*unsent)[1].code, Tasks::kCodeNotExecuted);
  ASSERT_EQ(db->MarkResultsSent({(*unsent)[0].rowId}), nullptr);
  EXPECT_EQ(db->GetUnsentResults(100)->size(), 1u);

  std::vector<Task> many;
  // These 10,000 rows take the first three to distances of 10,002, 10,001 and 10,000 behind the
  // newest, all within reach of the clean-up. Only task 1 is both finished and sent, so only it
  // goes.
  for (int64_t id = 10; id < 10010; ++id) many.push_back(task(id));
  ASSERT_EQ(db->AddTransaction(transaction(2, many)), nullptr);
  // The sent result went; the unsent one and the waiting task stay.
  EXPECT_EQ(sqlite3Program(file, "SELECT task_id FROM tasks WHERE task_id < 10 ORDER BY id"), "2\n3\n");
}

}  // namespace
}  // namespace Trevo::Storage
