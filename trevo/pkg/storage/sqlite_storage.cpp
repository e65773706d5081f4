/*
 * Keeps a queue of tasks in one SQLite file, from arrival to the sent result. NewSqlite3 prepares
 * the file; after that the object holds the path and a clock, and each queue operation opens a
 * connection of its own. AddTransaction inserts idle rows, GetNextTransaction reads back those
 * that may run now, SetTaskResult writes the outcome, and finished rows stay in GetUnsentResults
 * until MarkResultsSent flags them. Times are stored as local wall-clock text without a zone, and
 * the current offset is attached on reading.
 */
#include "trevo/pkg/storage/sqlite_storage.h"

#include <algorithm>

#include "services/platform/go_format.h"
#include "services/platform/json_reader.h"
#include "services/platform/sqlite/sqlite_connection.h"
#include "services/platform/sqlite/sqlite_transaction.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/storage/sqlite_schema.h"

namespace Trevo::Storage {
using Plix10::Services::Error;
using Plix10::Services::errorText;
using Plix10::Services::Fault;
using Plix10::Services::newError;
using Plix10::Services::Result;
using Plix10::Services::Sqlite::OpenOptions;
using Plix10::Services::Sqlite::Statement;
using WriteTransaction = Plix10::Services::Sqlite::Transaction;
using Shell::TimeStamp;
using Tasks::ApiTask;
using Tasks::Task;
using Tasks::Transaction;

namespace {

constexpr int32_t kNoResultCode = 2147483647;

// The columns readTask reads, in its order.
constexpr const char* kTaskColumns =
    "id, transaction_id, task_id, class, method, skip_on_fail, params, start_time, deadline_time, repeat_count, "
    "repeat_count_left, period_sec, interval_ms, prevent_delayed, status, result_code, result_description, "
    "result_data, finished";

// A condition on a task that may run now (?1 the wall-clock reading of now).
constexpr const char* kRunnable =
    "finished = 0 AND (start_time IS NULL OR start_time <= ?1) AND (deadline_time IS NULL OR deadline_time >= ?1)";

// Empty or malformed text becomes a JSON null instead of an error, so one bad column does not stop
// a whole result set from being read.
Json::Value parsedJson(const std::string& text) {
  if (text.empty()) return Json::Value();
  auto parsed = Plix10::Services::parseJsonStrict(text);
  return parsed ? *parsed : Json::Value();
}

// The stored wall reading as an RFC 3339 text with the current local offset.
std::string storedBound(const Statement& row, int column, int offset) {
  TimeStamp stamp;
  if (row.isNull(column) || !TimeStamp::fromWallText(row.text(column), offset, stamp)) return {};
  return stamp.text();
}

std::optional<TimeStamp> storedStamp(const Statement& row, int column, int offset) {
  TimeStamp stamp;
  if (row.isNull(column) || !TimeStamp::fromWallText(row.text(column), offset, stamp)) return std::nullopt;
  return stamp;
}

// Columns are read by position: index 6 is params because it is seventh in kTaskColumns.
// Reordering that list means renumbering here.
Task readTask(const Statement& row, int offset) {
  Task task;
  task.rowId = row.integer(0);
  task.transactionId = row.integer(1);
  task.taskId = row.integer(2);
  task.block = row.text(3);
  task.method = row.text(4);
  task.skipOnFail = row.integer(5) != 0;
  task.params = parsedJson(row.text(6));
  task.delayToDateTime = storedBound(row, 7, offset);
  task.delayUpToDateTime = storedBound(row, 8, offset);
  task.repeatCount = static_cast<int32_t>(row.integer(9));
  task.repeatsLeft = static_cast<int32_t>(row.integer(10));
  task.periodSec = static_cast<int32_t>(row.integer(11));
  task.intervalMs = static_cast<int32_t>(row.integer(12));
  task.preventDelayedTasks = row.integer(13) != 0;
  task.status = row.text(14);
  task.resultCode = static_cast<int32_t>(row.integer(15));
  task.resultDescription = row.text(16);
  if (!row.isNull(17)) task.resultData = parsedJson(row.text(17));
  task.finished = row.integer(18) != 0;
  return task;
}

// The queue's connections: the file created with the default mode, errors
// with SQLite's extended result codes.
OpenOptions queueOptions() {
  OpenOptions options;
  options.extendedResultCodes = true;
  return options;
}

}  // namespace

// Converts a bound to the local reading that kRunnable compares with: at a local offset of +03:00,
// "2020-05-01T10:00:00+00:00" becomes "2020-05-01 13:00:00". An unreadable bound is logged and
// then treated as absent, so the task is stored without that limit.
std::optional<std::string> wallBound(const std::string& text, const char* name) {
  if (text.empty()) return std::nullopt;
  // Go's zero time is a time never set: no bound. A date the clock cannot
  // hold is unreadable like any other.
  auto instant = Plix10::Services::parseRfc3339OrZero(text);
  if (!instant) {
    if (Log::enabled(Log::Level::Warn))
      Log::warn(std::string("Не удалось разобрать ") + name + " задания \"" + text + "\" - " +
                errorText(instant.error()));
    return std::nullopt;
  }
  if (!*instant) return std::nullopt;
  return TimeStamp::local(**instant).wallText();
}

Sqlite3::Sqlite3(std::filesystem::path path, std::shared_ptr<Plix10::Services::TimeSource> time)
    : path_(std::move(path)), time_(std::move(time)) {}

Result<std::unique_ptr<Connection>> Sqlite3::open() const { return Connection::open(path_, queueOptions()); }

// The fixed-width form sorts as text in time order, "2020-05-01 09:59:59" before "2020-05-01
// 10:00:00", so SQL can compare it with stored bounds directly.
std::string Sqlite3::now() const { return TimeStamp::local(time_->now()).wallText(); }

// Stores the tasks and the highest server id in one write transaction, so neither is committed
// without the other.
Error Sqlite3::AddTransaction(const Transaction& transaction) {
  auto db = open();
  if (!db) return db.error();
  Connection& connection = **db;
  WriteTransaction writing(connection);
  if (auto error = writing.begin()) return error;
  // ?9 is used twice, so repeat_count_left starts out equal to repeat_count.
  auto insert = connection.prepare(
      "INSERT INTO tasks (transaction_id, task_id, class, method, skip_on_fail, params, start_time, deadline_time, "
      "repeat_count, repeat_count_left, period_sec, interval_ms, prevent_delayed, created_time, status, finished, "
      "result_sent) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?10, ?11, ?12, ?13, 'idle', 0, 0)");
  if (!insert) return insert.error();
  // One reading serves all rows: they tie on created_time, and id then keeps insertion order in
  // GetNextTransaction.
  const std::string created = now();
  int64_t lastId = 0;
  Error error;
  for (const auto& [name, block] : transaction.blocks()) {
    // The break below leaves just the inner loop; testing error here skips the remaining blocks.
    if (!*block || error) continue;
    for (const Task& task : (*block)->tasks) {
      Statement& row = **insert;
      row.reset();
      row.bind(1, transaction.transactionId)
          .bind(2, task.taskId)
          .bind(3, std::string(name))
          .bind(4, task.method)
          .bind(5, int64_t{task.skipOnFail})
          .bind(6, task.params.isNull() ? std::string("{}") : Tasks::compactJson(task.params))
          .bind(7, wallBound(task.delayToDateTime, "delayToDateTime"))
          .bind(8, wallBound(task.delayUpToDateTime, "delayUpToDateTime"))
          .bind(9, int64_t{task.repeatCount})
          .bind(10, int64_t{task.periodSec})
          .bind(11, int64_t{task.intervalMs})
          .bind(12, int64_t{task.preventDelayedTasks})
          .bind(13, created);
      row.step();
      if ((error = row.error())) break;
      lastId = std::max(lastId, task.taskId);
    }
  }
  if (!error) {
    // max() keeps the mark from moving back: with 40 stored, a transaction whose highest task id
    // is 35 leaves 40. A transaction without tasks offers 0, which creates the row if it is
    // absent.
    auto status = connection.prepare(
        "INSERT INTO status (key, value) VALUES ('last_task_server_id', ?1) "
        "ON CONFLICT (key) DO UPDATE SET value = max(value, excluded.value)");
    if (!status)
      error = status.error();
    else {
      (*status)->bind(1, lastId).step();
      error = (*status)->error();
    }
  }
  return error ? error : writing.commit();
}

// Finds the transaction of the oldest runnable row, then loads that transaction's runnable rows.
// Tasks whose start_time is ahead are left out, so a transaction can come back in parts over
// several calls. With nothing to run, the answer is a default Transaction rather than an error.
Result<Transaction> Sqlite3::GetNextTransaction() {
  auto db = open();
  if (!db) return db.error();
  const std::string present = now();
  auto oldest = (*db)->prepare(std::string("SELECT transaction_id FROM tasks WHERE ") + kRunnable +
                               " ORDER BY created_time, id LIMIT 1");
  if (!oldest) return oldest.error();
  (*oldest)->bind(1, present);
  if (!(*oldest)->step()) {
    if (auto error = (*oldest)->error()) return error;
    return Transaction{};
  }
  Transaction transaction;
  transaction.transactionId = (*oldest)->integer(0);

  auto tasks = (*db)->prepare(std::string("SELECT ") + kTaskColumns + " FROM tasks WHERE " + kRunnable +
                              " AND transaction_id = ?2 ORDER BY created_time, id");
  if (!tasks) return tasks.error();
  (*tasks)->bind(1, present).bind(2, transaction.transactionId);
  const int offset = Plix10::Services::localUtcOffsetSeconds(time_->now());
  while ((*tasks)->step()) {
    Task task = readTask(**tasks, offset);
    auto* block = transaction.block(task.block);
    // A row whose class gives no block is passed over. A block is created with its first task, so
    // blocks without rows stay unset.
    if (!block) continue;
    if (!*block) *block = Tasks::TaskBlock{};
    (*block)->tasks.push_back(std::move(task));
  }
  if (auto error = (*tasks)->error()) return error;
  return transaction;
}

// The mark comes from the status table, not from tasks, so it outlasts the deletion of old rows.
// Without a stored mark the answer is 0.
Result<int64_t> Sqlite3::GetLastTaskServerID() {
  auto db = open();
  if (!db) return db.error();
  auto query = (*db)->prepare("SELECT value FROM status WHERE key = 'last_task_server_id'");
  if (!query) return query.error();
  if ((*query)->step()) return (*query)->integer(0);
  if (auto error = (*query)->error()) return error;
  return int64_t{0};
}

// Both ends of the range are included, and a first above last gives an empty list. Just the row
// id, task id, status and result code are filled in.
Result<std::vector<Task>> Sqlite3::GetTasks(int64_t first, int64_t last) {
  auto db = open();
  if (!db) return db.error();
  auto query = (*db)->prepare(
      "SELECT id, task_id, status, result_code IS NOT NULL FROM tasks WHERE task_id BETWEEN ?1 AND ?2 ORDER BY id");
  if (!query) return query.error();
  (*query)->bind(1, first).bind(2, last);
  std::vector<Task> tasks;
  while ((*query)->step()) {
    Task task;
    task.rowId = (*query)->integer(0);
    task.taskId = (*query)->integer(1);
    task.status = (*query)->text(2);
    // The query yields whether a code exists, not its value: a stored code reads as 0 here,
    // whatever it is, and NULL as kNoResultCode.
    task.resultCode = (*query)->integer(3) ? 0 : kNoResultCode;
    tasks.push_back(std::move(task));
  }
  if (auto error = (*query)->error()) return error;
  return tasks;
}

// page is both input and output: count is set to the size of the whole table, and a negative limit
// is replaced by it, so with 250 rows a limit of -1 becomes 250. A negative offset counts as 0.
Result<std::vector<ApiTask>> Sqlite3::GetTasksFullInfo(Tasks::PaginationInfo& page) {
  auto db = open();
  if (!db) return db.error();
  auto count = (*db)->prepare("SELECT count(*) FROM tasks");
  if (!count) return count.error();
  if (!(*count)->step()) return (*count)->error() ? (*count)->error() : newError("no count");
  page.count = (*count)->integer(0);
  if (page.limit < 0) page.limit = page.count;

  // id breaks ties between rows of one transaction, which share created_time; without it, pages
  // could repeat or miss rows.
  auto query = (*db)->prepare(
      "SELECT created_time, finished_time, task_id, transaction_id, start_time, deadline_time, repeat_count, "
      "repeat_count_left, period_sec, interval_ms, prevent_delayed, status, class, method, params, result_code, "
      "result_description, result_data FROM tasks ORDER BY created_time DESC, id DESC LIMIT ?1 OFFSET ?2");
  if (!query) return query.error();
  (*query)->bind(1, page.limit).bind(2, std::max<int64_t>(page.offset, 0));
  const int offset = Plix10::Services::localUtcOffsetSeconds(time_->now());
  std::vector<ApiTask> tasks;
  while ((*query)->step()) {
    const Statement& row = **query;
    ApiTask task;
    task.createdTime = storedStamp(row, 0, offset).value_or(TimeStamp{});
    task.finishedTime = storedStamp(row, 1, offset);
    task.taskId = row.integer(2);
    task.transactionId = row.integer(3);
    task.startTime = storedStamp(row, 4, offset);
    task.deadlineTime = storedStamp(row, 5, offset);
    task.repeatCount = static_cast<int32_t>(row.integer(6));
    task.repeatCountLeft = static_cast<int32_t>(row.integer(7));
    task.periodSec = static_cast<int32_t>(row.integer(8));
    task.intervalMs = static_cast<int32_t>(row.integer(9));
    task.preventDelayed = row.integer(10) != 0;
    task.status = row.text(11);
    task.task.taskClass = row.text(12);
    task.task.method = row.text(13);
    const auto params = parsedJson(row.text(14));
    // The caller gets an object in any case: other JSON and unreadable text become {}.
    task.task.params = params.isObject() ? params : Json::Value(Json::objectValue);
    // A NULL result_code means no result is stored, so task.result stays unset.
    if (!row.isNull(15)) {
      Tasks::ApiTaskResult result;
      result.code = static_cast<int32_t>(row.integer(15));
      result.codeDescription = row.text(16);
      result.data = row.isNull(17) ? Json::Value() : parsedJson(row.text(17));
      task.result = std::move(result);
    }
    tasks.push_back(std::move(task));
  }
  if (auto error = (*query)->error()) return error;
  return tasks;
}

Error Sqlite3::SetTaskResult(const Task& task, const std::string& status) {
  auto db = open();
  if (!db) return db.error();
  // ?5 serves as the new finished flag and as the CASE condition: an update with finished = 0
  // keeps the old finished_time although ?6 is bound.
  auto update = (*db)->prepare(
      "UPDATE tasks SET status = ?1, result_code = ?2, result_description = ?3, result_data = ?4, finished = ?5, "
      "finished_time = CASE WHEN ?5 THEN ?6 ELSE finished_time END WHERE id = ?7");
  if (!update) return update.error();
  (*update)
      ->bind(1, status)
      .bind(2, int64_t{task.resultCode})
      .bind(3, task.resultDescription)
      .bind(4, task.resultData ? std::optional(Tasks::compactJson(*task.resultData)) : std::nullopt)
      .bind(5, int64_t{task.finished})
      .bind(6, now())
      .bind(7, task.rowId)
      .step();
  if (auto error = (*update)->error()) return error;
  // An UPDATE that matches no row succeeds in SQLite, so an unknown row id shows up just here.
  if ((*db)->changes() == 0) return newError("no rows affected");
  return nullptr;
}

// Reading does not mark anything: the same rows come back on the next call until MarkResultsSent
// gets their ids. The lowest row ids go first when more than most are waiting.
Result<std::vector<Tasks::TaskResultRecord>> Sqlite3::GetUnsentResults(size_t most) {
  auto db = open();
  if (!db) return db.error();
  auto query = (*db)->prepare(
      "SELECT id, task_id, transaction_id, status, result_code, result_description, result_data, finished_time "
      "FROM tasks WHERE finished = 1 AND result_sent = 0 ORDER BY id LIMIT ?1");
  if (!query) return query.error();
  (*query)->bind(1, static_cast<int64_t>(most));
  const int offset = Plix10::Services::localUtcOffsetSeconds(time_->now());
  std::vector<Tasks::TaskResultRecord> results;
  while ((*query)->step()) {
    const Statement& row = **query;
    Tasks::TaskResultRecord result;
    result.rowId = row.integer(0);
    result.taskId = row.integer(1);
    result.transactionId = row.integer(2);
    result.status = row.text(3);
    result.code = static_cast<int32_t>(row.integer(4));
    result.description = row.text(5);
    result.data = row.isNull(6) ? Json::Value() : parsedJson(row.text(6));
    result.finishedTime = storedStamp(row, 7, offset).value_or(TimeStamp{});
    results.push_back(std::move(result));
  }
  if (auto error = (*query)->error()) return error;
  return results;
}

// The ids are flagged in one transaction, so a failure part-way commits none of them. An id
// without a row changes nothing and is no error.
Error Sqlite3::MarkResultsSent(const std::vector<int64_t>& rowIds) {
  auto db = open();
  if (!db) return db.error();
  WriteTransaction writing(**db);
  if (auto error = writing.begin()) return error;
  auto update = (*db)->prepare("UPDATE tasks SET result_sent = 1 WHERE id = ?1");
  if (!update) return update.error();
  Error error;
  for (int64_t id : rowIds) {
    (*update)->reset();
    (*update)->bind(1, id).step();
    if ((error = (*update)->error())) break;
  }
  return error ? error : writing.commit();
}

std::shared_ptr<Sqlite3> NewSqlite3(const std::filesystem::path& path,
                                    std::shared_ptr<Plix10::Services::TimeSource> time) {
  auto db = Connection::open(path, queueOptions());
  if (!db) throw Fault("Не удалось открыть БД - " + errorText(db.error()));
  if (auto error = createOrUpgradeSchema(**db)) throw Fault("Ошибка создания - " + errorText(error));
  // Columns added by the upgrade start at their default, so rows of an older file can have a
  // finished_time with finished = 0; left so, they would pass the finished test in kRunnable and
  // could run again. The schema step must come first, since the column may be absent before it.
  if (auto error = (*db)->exec("UPDATE tasks SET finished = 1 WHERE finished_time IS NOT NULL AND finished = 0"))
    throw Fault("Ошибка создания - " + errorText(error));
  Log::info("Оптимизация БД...");
  // SQLite refuses VACUUM inside a transaction, so none may be open on this connection here.
  if (auto error = (*db)->exec("VACUUM")) throw Fault("Ошибка оптимизации БД - " + errorText(error));
  Log::info("Оптимизация БД завершена");
  return std::make_shared<Sqlite3>(path, std::move(time));
}

}  // namespace Trevo::Storage
