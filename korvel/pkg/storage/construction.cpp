/*
 * Opens the database at a program's start and brings it to a usable state in a fixed order:
 * schema, one-time migration, upgrade ladder, vacuum, device trim. The meta table carries the
 * state between starts: one row says that the migration has run, another holds the version from
 * which the ladder goes on. Failures of the main steps are logged and end the flow through the
 * logger, while errors of single ladder statements are passed over.
 */
#include "korvel/pkg/storage/construction.h"

#include "korvel/pkg/logger/web_logger.h"
#include "korvel/pkg/storage/migration.h"

namespace Korvel::Storage {
namespace {

using Plix10::Services::errorText;

// A column added to a table, and the statement that fills it in the rows
// that were there before it.
struct AddedColumn {
  const char* addition;
  // Null where the column's default is enough. The users' added_at needs a statement, because
  // SQLite does not accept a computed default when it adds a column.
  const char* fillIn;
};

struct UpgradeStep {
  int firstVersion;  // the versions from which this step runs
  int lastVersion;
  std::vector<AddedColumn> columns;
  int versionAfter;
};

// The order matters: upgradeSchema walks the list once, and each step ends at the version where
// the next one begins.
const std::vector<UpgradeStep>& upgradeSteps() {
  static const std::vector<UpgradeStep> steps = {
      {1,
       3,
       {{"alter table requests add column callback_result_url text", nullptr},
        {"alter table requests add column callback_result_complete boolean not null default false", nullptr},
        {"alter table global_settings add column validate_requests_on_add boolean not null default false", nullptr}},
       4},
      {4,
       4,
       {{"alter table devices add column is_lock boolean not null default false", nullptr},
        {"alter table devices add column lock_id varchar(64) not null default ''", nullptr}},
       5},
      {5, 5, {{"alter table devices add column lock_datetime datetime", nullptr}}, 6},
      {6,
       6,
       {{"alter table users add column added_at DATETIME", "update users set added_at = datetime('now', 'localtime')"},
        {"alter table users add column is_deleted bool DEFAULT false", "update users set is_deleted = false"},
        {"alter table users add column connected_at DATETIME default ''", nullptr},
        {"alter table users add column active_IP string default ''", nullptr},
        {"alter table devices add column is_deleted bool DEFAULT false", "update devices set is_deleted = false"}},
       7},
  };
  return steps;
}

// Does not return: Panicf throws a fault after writing the line, so callers may use the checked
// value right after it.
void logAndStop(const char* format, const Error& error) { Logging::Logger().Panicf(format, errorText(error).c_str()); }

// The "mfj" row says whether the one-time migration has run.
bool migrationDone(Connection& connection) {
  std::string value;
  Error error = connection.queryRow("select value from meta where key = 'mfj'", {}, [&](const Row& row) {
    auto text = row.text("value");
    if (!text) return text.error();
    value = *text;
    return Error();
  });
  // A missing row, a failed query and the value "0" all mean not yet migrated.
  return !error && value != "0";
}

int64_t schemaVersion(Connection& connection) {
  int64_t version = 0;
  Error error = connection.queryRow("select value from meta where key = 'version'", {}, [&](const Row& row) {
    auto number = row.integer("value");
    if (!number) return number.error();
    version = *number;
    return Error();
  });
  // Without a readable number the file counts as version 4, so the ladder runs its steps from 4 up
  // to 7. A row such as "seven" is overwritten there by the first step that runs.
  if (!error) return version;
  // Fails harmlessly when a row that is not a number is there.
  (void)connection.execute("insert into meta (key, value) values ('version', ?)",
                           {std::to_string(CurrentSchemaVersion)});
  return CurrentSchemaVersion;
}

void trimDevices(Sqlite3Storage& storage) {
  auto count = storage.GetDevicesCount();
  if (!count) logAndStop("Ошибка запроса количества устройств - %s", count.error());
  // With exactly five devices the list is still read, but the loop below has nothing to do.
  if (*count < MaxLiveDevices) return;
  auto devices = storage.GetDevices(true);
  // Unlike the other failures here, this one ends the process with status 1 and throws no fault.
  if (!devices) Logging::Logger().Fatal(errorText(devices.error()));
  // Keeps the first five in list order: of seven devices, those at index 5 and 6 go.
  for (size_t i = static_cast<size_t>(MaxLiveDevices); i < devices->size(); ++i)
    if (Error error = storage.DeleteDevice((*devices)[i].ID)) logAndStop("Ошибка - %s", error);
}

}  // namespace

void upgradeSchema(Connection& connection, int64_t version) {
  for (const auto& step : upgradeSteps()) {
    // A version below 1 skips the whole ladder and keeps its row. Version 3 enters at the first
    // step, and version 7 is past the last.
    if (version > step.lastVersion || version < 1) continue;
    for (const auto& column : step.columns) {
      // Rows are filled in only when the column is new: a step that
      // runs again (an unreadable version) must not revive deleted
      // users or move their times.
      if (connection.execute(column.addition) && column.fillIn) (void)connection.execute(column.fillIn);
    }
    (void)connection.execute("insert or replace into meta (key, value) values ('version', ?)",
                             {std::to_string(step.versionAfter)});
    // Carries the walk on: from 3 the first step sets 4, which lets the second step run as well.
    version = step.versionAfter;
  }
}

std::shared_ptr<Sqlite3Storage> NewSqlite3(const std::filesystem::path& dataFolder, const std::string& dbName,
                                           const Plix10::Services::Folders& folders) {
  const auto storageFolder = dataFolder / "storage";
  if (Error error = MkdirAllSilent(storageFolder, 0755)) Logging::Logger().Panic(errorText(error));
  auto storage = std::make_shared<Sqlite3Storage>(storageFolder / dbName);
  auto connection = storage->open();
  if (!connection) logAndStop("Не удалось открыть БД - %s", connection.error());
  Connection& db = **connection;
  // Must come before migrationDone and schemaVersion, which read the meta table.
  if (Error error = createSchema(db)) logAndStop("Ошибка миграции БД - %s", error);

  // The mark is written after both migrations return, so a stop inside them leaves the migration
  // to run again at the next start.
  if (!migrationDone(db)) {
    Logging::Logger().Println("Переносим БД с предыдущего поколения...");
    migrateFromJavaServer(db, folders);
    migrateDriverHome(dataFolder / "vkd10", folders);
    Logging::Logger().Println("Перенос БД завершен");
  }
  (void)db.execute("insert into meta (key, value) values ('mfj', '1')");

  upgradeSchema(db, schemaVersion(db));

  Logging::Logger().Println("Оптимизация БД...");
  // SQLite refuses to vacuum inside a transaction, so no earlier step may leave one open on this
  // connection.
  if (Error error = db.script("vacuum;")) logAndStop("Ошибка оптимизации БД - %s", error);
  Logging::Logger().Println("Оптимизация БД завершена");

  trimDevices(*storage);
  return storage;
}

}  // namespace Korvel::Storage
