/*
 * Runs the whole construction on real database files and compares what it leaves behind: tables,
 * rows, the meta table and the log lines. New folders, older file shapes, too many devices and a
 * second program on the same file each have a test. The upgrade cases read the rows before and
 * after in the old columns, so added columns cannot hide a lost value. The death tests break one
 * step at a time and expect the program to stop with that step's message.
 */
#include <algorithm>

#include "korvel/pkg/logger/log_capture.h"
#include "korvel/pkg/logger/stop_expectation.h"
#include "korvel/pkg/storage/construction_test_support.h"
#include "korvel/pkg/storage/schema.h"

namespace Korvel::Storage::Testing {
namespace {

using Construction = ConstructionTest;

// Each table's rows in the columns it has now, sorted (a vacuum may
// renumber the rows of tables without an integer key).
std::map<std::string, std::vector<std::string>> rowsInColumns(const Sql& sql,
                                                              const std::map<std::string, std::string>& columns) {
  // Reads just the columns named in the lists, so a list taken before an upgrade gives comparable
  // rows after it.
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& [table, list] : columns) {
    auto rows = sql.rows("select " + list + " from " + table);
    std::sort(rows.begin(), rows.end());
    out[table] = rows;
  }
  return out;
}

std::map<std::string, std::string> columnLists(const Sql& sql) {
  std::map<std::string, std::string> out;
  // The version row is the ladder's to change; sqlite_sequence SQLite's.
  for (const auto& table : sql.rows("select name from sqlite_master where type = 'table' and "
                                    "name not in ('sqlite_sequence', 'meta')")) {
    std::string list;
    // Builds a quoted list such as "id", "name", so that a column named like a keyword can still
    // be selected.
    for (const auto& column : sql.rows("select name from pragma_table_info(?)", {table}))
      list += (list.empty() ? "\"" : ", \"") + column + "\"";
    out[table] = list;
  }
  return out;
}

TEST_F(Construction, ANewDataFolderGetsTheWholeSchema) {
  Logging::LogCapture log;
  auto storage = construct();
  ASSERT_TRUE(storage);
  EXPECT_TRUE(std::filesystem::is_directory(data_ / "storage"));
  EXPECT_EQ(sql().value("select delete_requests_after from global_settings where id = 0"), "43200");
  // A new file also ends at the ladder's last version, with the migration marked as done.
  EXPECT_EQ(sql().rows("select key, value from meta order by key"), (std::vector<std::string>{"mfj|1", "version|7"}));
  EXPECT_EQ(sql().value("select count(*) from pragma_table_info('devices') where name = 'is_deleted'"), "1");
  EXPECT_EQ(sql().value("select count(*) from pragma_table_info('users') where name in "
                        "('added_at', 'is_deleted', 'connected_at', 'active_IP')"),
            "4");
  // With no old settings file the migration logs that and goes on, so both of its framing lines
  // still appear.
  const std::vector<std::string> expected = {
      "Переносим БД с предыдущего поколения...",
      "Не найден файл настроек (" + oldSettingsFile().string() + ")",
      "Перенос БД завершен",
      "Оптимизация БД...",
      "Оптимизация БД завершена",
  };
  EXPECT_EQ(log.lines(), expected);

  // The second start finds the migration mark and goes straight to the vacuum, so two lines are
  // left.
  Logging::LogCapture second;
  construct();
  EXPECT_EQ(second.lines(), (std::vector<std::string>{"Оптимизация БД...", "Оптимизация БД завершена"}));
}

struct UpgradeCase {
  const char* name;
  std::vector<std::string> scripts;  // fixtures, in order
  const char* versionRow;            // nullptr: no row
  std::string versionAfter;
};

// GoogleTest finds this by argument lookup and shows the case's name instead of the raw bytes of
// the struct.
void PrintTo(const UpgradeCase& c, std::ostream* out) { *out << c.name; }

class Upgrades : public ConstructionTest, public testing::WithParamInterface<UpgradeCase> {};

// Builds an old file from the case's scripts, adds a user, notes the rows, constructs, then
// compares. The later checks depend on which columns the old shape lacked.
TEST_P(Upgrades, NeverLoseARowAndEndWhereTheLadderPutsThem) {
  const UpgradeCase& c = GetParam();
  prepare(c.scripts);
  // Without the row, schemaVersion has to fall back to its own default.
  if (c.versionRow) sql().execute("insert into meta (key, value) values ('version', ?)", {std::string(c.versionRow)});
  // A deleted user, who must stay deleted through any step.
  sql().execute("insert into users (name, pwd) values ('gone_1', 'hash-gone')");
  // Older shapes have no such column; there the ladder adds it and the user counts as live.
  if (sql().value("select count(*) from pragma_table_info('users') where name = 'is_deleted'") == "1")
    sql().execute("update users set is_deleted = true, added_at = '2029-01-01 00:00:00' where name = 'gone_1'");
  // Must be taken before construct(), otherwise the lists would name columns the ladder has yet to
  // add.
  const auto columns = columnLists(sql());
  const auto before = rowsInColumns(sql(), columns);
  const std::string deletedBefore = sql().value("select count(*) from users where name = 'gone_1'");

  Logging::LogCapture log;
  construct();
  EXPECT_FALSE(log.contains("Переносим БД с предыдущего поколения..."));
  EXPECT_EQ(rowsInColumns(sql(), columns), before);
  EXPECT_EQ(sql().rows("select key, value from meta order by key"),
            (std::vector<std::string>{"mfj|1", "version|" + c.versionAfter}));

  // The list is plain text, so a search for the name tells whether the column was there before the
  // upgrade.
  if (columns.at("users").find("is_deleted") == std::string::npos) {
    // The columns that the ladder added hold their defaults; the users'
    // time is the construction's.
    EXPECT_EQ(sql().rows("select is_deleted, connected_at, active_IP from users where added_at is not null"),
              (std::vector<std::string>{"0||", "0||", "0||"}));
    const auto added = Common::timeFromStoredText(sql().value("select added_at from users limit 1"));
    // The stored time is local but read back as UTC, so it may differ from now by the zone's
    // offset. Offsets reach 14 hours, and the fifteenth leaves room for the run itself.
    EXPECT_LE(std::chrono::abs(added.fields - std::chrono::system_clock::now()), std::chrono::hours(15));
    EXPECT_EQ(sql().value("select count(*) from devices where is_deleted = false"), "2");
  } else {
    // The flag and the time are joined: 1 followed by 2029-01-01 00:00:00. A fill-in run again
    // would have changed both.
    EXPECT_EQ(sql().value("select is_deleted || added_at from users where name = 'gone_1'"), "12029-01-01 00:00:00");
  }
  if (columns.at("devices").find("is_lock") == std::string::npos) {
    // Each row reads flag, lock id, lock time: 0, an empty text and a null, the values that the
    // added columns start with.
    EXPECT_EQ(sql().rows("select is_lock, lock_id, ifnull(lock_datetime, 'NULL') from devices"),
              (std::vector<std::string>{"0||NULL", "0||NULL"}));
  }
  if (columns.at("requests").find("callback_result_url") == std::string::npos) {
    EXPECT_EQ(sql().rows("select ifnull(callback_result_url, 'NULL'), callback_result_complete from requests"),
              (std::vector<std::string>{"NULL|0", "NULL|0"}));
  }
  // Shows that the user was in the file beforehand, so the row comparison really covered him.
  EXPECT_EQ(deletedBefore, "1");
}

// Each list up to v6 replays the one before it and adds one script, so a file reaches its shape
// step by step.
const std::vector<std::string> v3 = {"shape_v3.sql", "rows.sql"};
const std::vector<std::string> v4 = {"shape_v3.sql", "rows.sql", "to_v4.sql"};
const std::vector<std::string> v5 = {"shape_v3.sql", "rows.sql", "to_v4.sql", "to_v5.sql"};
const std::vector<std::string> v6 = {"shape_v3.sql", "rows.sql", "to_v4.sql", "to_v5.sql", "to_v6.sql"};
const std::vector<std::string> v7 = {currentSchema, "rows.sql"};

// "seven" is read as version 4 on a file that has all columns: the additions fail, the fill-ins
// are skipped, and the row still ends at 7. Version 0 stays 0, because the ladder does not start
// below 1. The case without a row uses the version 4 shape, which matches the fallback.
INSTANTIATE_TEST_SUITE_P(EveryOlderVersion, Upgrades,
                         testing::Values(UpgradeCase{"version1", v3, "1", "7"}, UpgradeCase{"version3", v3, "3", "7"},
                                         UpgradeCase{"version4", v4, "4", "7"}, UpgradeCase{"version5", v5, "5", "7"},
                                         UpgradeCase{"version6", v6, "6", "7"},
                                         UpgradeCase{"noVersionRow", v4, nullptr, "7"},
                                         UpgradeCase{"current", v7, "7", "7"},
                                         UpgradeCase{"versionNotANumber", v7, "seven", "7"},
                                         UpgradeCase{"version0", v7, "0", "0"}),
                         [](const testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.name); });

// Adds seven devices after a first start and expects the next start to leave D1 to D5.
TEST_F(Construction, TheTrimSoftDeletesEveryLiveDeviceAfterTheFifthBlockedOnesIncluded) {
  construct();
  Sqlite3Storage storage(file_);
  for (int i = 1; i <= 7; ++i) {
    Common::Device device = Common::DefaultDevice();
    device.ID = "D" + std::to_string(i);
    ASSERT_FALSE(storage.AddDevice(device));
  }
  // The sixth is blocked, and an older block left a record on it too.
  Common::Request blocking;
  blocking.UUID = "r";
  // Two blocks on one device leave two records, and both must follow D6 when its id changes on
  // deletion.
  ASSERT_FALSE(storage.BlockQueueByFnError("D6", blocking, "old"));
  ASSERT_FALSE(storage.BlockQueueByPaperError("D6", blocking, "new"));

  construct();
  EXPECT_EQ(sql().rows("select id from devices where is_deleted = false order by rowid"),
            (std::vector<std::string>{"D1", "D2", "D3", "D4", "D5"}));
  // In LIKE an underscore stands for any character, so it is escaped: the id must be D6 or D7, a
  // real underscore and then a suffix.
  EXPECT_EQ(sql().value("select count(*) from devices where is_deleted and (id like 'D6\\_%' escape '\\' or "
                        "id like 'D7\\_%' escape '\\')"),
            "2");
  EXPECT_EQ(sql().value("select count(*) from block_records where device_id like 'D6\\_%' escape '\\'"), "2");

  construct();  // five live devices: none goes
  EXPECT_EQ(storage.GetDevicesCount().value(), 5);
}

// A worker thread reads users in a loop while a second construction runs all its steps on the same
// file, vacuum included.
TEST_F(Construction, TwoProgramsShareTheFile) {
  construct();
  Sqlite3Storage storage(file_);
  ASSERT_FALSE(storage.AddUser(userNamed("admin", "h")));
  // A second construction beside a working storage: no migration, no
  // upgrade, and neither fails on the other's lock.
  std::atomic<bool> stop{false};
  // Written by the worker alone and read after the join, so it needs no lock.
  std::vector<std::string> failures;
  std::thread worker([&] {
    while (!stop)
      if (auto users = storage.GetUsers(); !users) failures.push_back(errorText(users.error()));
  });
  Logging::LogCapture log;
  construct();
  stop = true;
  worker.join();
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_FALSE(log.contains("Переносим БД с предыдущего поколения..."));
  EXPECT_EQ(sql().value("select value from meta where key = 'version'"), "7");
}

using ConstructionDeathTest = ConstructionTest;

// Each statement runs in a child process, but the files are shared with it, so every obstacle is
// removed before the next one is set up.
TEST_F(ConstructionDeathTest, EveryFailureStopsTheProgram) {
  // The data folder is a file: no storage folder.
  writeFile(data_, "a file");
  EXPECT_STOPS(construct(), "mkdir");
  std::filesystem::remove(data_);

  // The database is a folder.
  std::filesystem::create_directories(file_);
  EXPECT_STOPS(construct(), "Не удалось открыть БД - ");
  std::filesystem::remove(file_);

  // A settings table that the schema's row does not fit.
  sql().script("create table global_settings (id integer primary key)");
  // The table has no scripts_path column, and the error from the schema step must name it.
  EXPECT_STOPS(construct(), "Ошибка миграции БД - .*scripts_path");
}

TEST_F(ConstructionDeathTest, FailuresOfTheTrim) {
  // A current file whose devices cannot be counted.
  prepare({"shape_v3.sql", "rows.sql"});
  // Version 7 makes the ladder skip its steps, so the old shape keeps its devices table without
  // is_deleted and the count fails.
  sql().script("insert into meta (key, value) values ('version', '7')");
  EXPECT_STOPS(construct(), "Ошибка запроса количества устройств - ");
}

TEST_F(ConstructionDeathTest, ADeviceListThatCannotBeReadExitsWithStatusOne) {
  construct();
  // Six devices get past the early return at fewer than five, so the list is read and there is one
  // to delete.
  for (int i = 1; i <= 6; ++i) sql().execute("insert into devices (id) values (?)", {"D" + std::to_string(i)});
  // A port ends at 65535, so 70000 makes reading the list fail while the count still works.
  sql().execute("update devices set ip_port = 70000 where id = 'D2'");
  // This failure goes through Fatal, so the child exits with status one instead of dying from a
  // fault.
  EXPECT_EXIT(construct(), testing::ExitedWithCode(1), "");

  // With readable ports again, the trim gets as far as deleting the sixth device.
  sql().execute("update devices set ip_port = 0");
  // Deleting a device updates is_deleted, so the trigger stops it, and its text must arrive in the
  // logged error.
  sql().script(
      "create trigger refuse_delete before update of is_deleted on devices "
      "begin select raise(abort, 'refused by the test'); end;");
  EXPECT_STOPS(construct(), "Ошибка - refused by the test");
}

}  // namespace
}  // namespace Korvel::Storage::Testing
