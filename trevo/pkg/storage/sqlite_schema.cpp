/*
 * Brings the tasks and status tables of a database file to the layout the queue code queries. One
 * column list drives both the CREATE statement and the upgrade, so a new or an old file ends up
 * with the same column names. Tables come first, then absent columns, then the indexes and the
 * trigger that name those columns.
 */
#include "trevo/pkg/storage/sqlite_schema.h"

#include <set>
#include <utility>

#include "services/platform/sqlite/sqlite_connection.h"

namespace Trevo::Storage {
using Plix10::Services::Error;

namespace {

// Columns after the key, with the definitions an upgrade adds them with.
const std::pair<const char*, const char*> kTaskColumnDefinitions[] = {
    {"transaction_id", "INTEGER NOT NULL DEFAULT 0"},
    {"task_id", "INTEGER NOT NULL DEFAULT 0"},
    {"class", "TEXT NOT NULL DEFAULT ''"},
    {"method", "TEXT NOT NULL DEFAULT ''"},
    {"skip_on_fail", "INTEGER NOT NULL DEFAULT 0"},
    {"params", "TEXT"},
    {"start_time", "TEXT"},
    {"deadline_time", "TEXT"},
    {"repeat_count", "INTEGER NOT NULL DEFAULT 0"},
    {"repeat_count_left", "INTEGER NOT NULL DEFAULT 0"},
    {"period_sec", "INTEGER NOT NULL DEFAULT 0"},
    {"interval_ms", "INTEGER NOT NULL DEFAULT 0"},
    {"prevent_delayed", "INTEGER NOT NULL DEFAULT 0"},
    {"created_time", "TEXT NOT NULL DEFAULT ''"},
    {"finished_time", "TEXT"},
    {"status", "TEXT NOT NULL DEFAULT 'idle'"},
    {"result_code", "INTEGER"},
    {"result_description", "TEXT"},
    {"result_data", "TEXT"},
    {"finished", "INTEGER NOT NULL DEFAULT 0"},
    {"result_sent", "INTEGER NOT NULL DEFAULT 0"},
};

}  // namespace

// Can be run again on a finished or half-upgraded file, since each step skips what exists already.
Error createOrUpgradeSchema(Connection& db) {
  std::string create = "CREATE TABLE IF NOT EXISTS tasks (id INTEGER PRIMARY KEY AUTOINCREMENT";
  for (const auto& [name, definition] : kTaskColumnDefinitions) create += std::string(", ") + name + " " + definition;
  create += ");";
  if (auto error =
          db.exec(create + "CREATE TABLE IF NOT EXISTS status (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"))
    return error;

  // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the columns it really has are
  // read back here.
  auto columns = db.prepare("SELECT name FROM pragma_table_info('tasks')");
  if (!columns) return columns.error();
  std::set<std::string> present;
  while ((*columns)->step()) present.insert((*columns)->text(0));
  if (auto error = (*columns)->error()) return error;
  for (const auto& [name, definition] : kTaskColumnDefinitions)
    if (!present.count(name))
      if (auto error = db.exec(std::string("ALTER TABLE tasks ADD COLUMN ") + name + " " + definition)) return error;

  // The cleanup trigger goes by distance in row ids, not by row count. On inserting id 150000 it
  // deletes finished rows up to id 140000 if their result was sent, and finished unsent rows up to
  // id 50000; unfinished rows stay at any age.
  return db.exec(
      "CREATE INDEX IF NOT EXISTS tasks_waiting ON tasks (finished, created_time);"
      "CREATE INDEX IF NOT EXISTS tasks_server_id ON tasks (task_id);"
      "CREATE INDEX IF NOT EXISTS tasks_unsent ON tasks (finished, result_sent);"
      "CREATE INDEX IF NOT EXISTS tasks_newest ON tasks (created_time DESC, id DESC);"
      "CREATE TRIGGER IF NOT EXISTS tasks_cleanup AFTER INSERT ON tasks BEGIN "
      "DELETE FROM tasks WHERE finished = 1 AND id <= NEW.id - 10000 "
      "AND (result_sent = 1 OR id <= NEW.id - 100000); END;"
      "PRAGMA user_version = " +
      std::to_string(kSchemaVersion) + ";");
}

}  // namespace Trevo::Storage
