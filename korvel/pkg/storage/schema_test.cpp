#include "korvel/pkg/storage/schema.h"

#include <sys/stat.h>

#include <regex>

#include "korvel/pkg/storage/storage_test_support.h"

namespace Korvel::Storage::Testing {
namespace {

using Schema = StorageTest;

// pragma table_info: name|declared type|not null|default|primary key. SQLite
// reports the types it knows by name (int, integer, text) in capitals.
const std::map<std::string, std::vector<std::string>> expectedColumns = {
    {"global_settings",
     {"id|integer|0|0|1", "scripts_path|varchar(256)|1|''|0", "invert_cd_status|bool|1|false|0",
      "header_lines|text|1|''|0", "footer_lines|text|1|''|0", "block_on_print_errors|bool|1|false|0",
      "delete_requests_after|int|1|43200|0", "validate_requests_on_add|bool|1|false|0"}},
    {"devices",
     {"id|varchar(16)|0|NULL|1",
      "name|varchar(128)|1|''|0",
      "is_active|bool|1|false|0",
      "is_default|bool|1|false|0",
      "model|integer|1|500|0",
      "user_password|varchar(16)|1|''|0",
      "access_password|varchar(16)|1|''|0",
      "port|varchar(10)|1|''|0",
      "com|varchar(32)|1|''|0",
      "usb|varchar(32)|1|''|0",
      "baud_rate|integer|1|115200|0",
      "ip_addr|varchar(128)|1|''|0",
      "ip_port|integer|1|0|0",
      "mac|varchar(17)|1|''|0",
      "ofd_channel|varchar(10)|1|'none'|0",
      "use_global_sp|bool|1|true|0",
      "scripts_path|varchar(256)|1|''|0",
      "use_global_icds|bool|1|true|0",
      "invert_cd_status|bool|1|false|0",
      "use_global_hl|bool|1|true|0",
      "header_lines|text|1|''|0",
      "use_global_fl|bool|1|true|0",
      "footer_lines|text|1|''|0",
      "block_id|integer|0|null|0",
      "is_lock|bool|1|false|0",
      "lock_id|varchar(64)|1|''|0",
      "lock_datetime|datetime|0|NULL|0",
      "is_deleted|bool|0|false|0"}},
    {"requests",
     {"id|integer|0|NULL|1", "uuid|varchar(36)|0|NULL|0", "device_id|varchar(16)|1|NULL|0",
      "created_time|datetime|1|datetime('now', 'localtime')|0", "finished_time|datetime|0|NULL|0", "data|text|1|''|0",
      "is_ready|bool|1|false|0", "is_canceled|bool|1|false|0", "in_progress|bool|1|false|0",
      "callback_result_url|text|0|NULL|0", "callback_result_complete|boolean|1|false|0"}},
    {"results",
     {"id|integer|0|NULL|1", "request_id|integer|1|NULL|0", "number|integer|1|NULL|0",
      "created_time|datetime|1|datetime('now', 'localtime')|0", "updated_time|datetime|0|NULL|0",
      "status|integer|1|0|0", "error_code|integer|1|0|0", "error_description|text|1|''|0", "result_data|text|1|''|0"}},
    {"block_records",
     {"id|integer|0|NULL|1", "uuid|varchar(36)|1|NULL|0", "device_id|varchar(16)|1|NULL|0", "data|text|1|''|0",
      "is_paper_error|bool|0|false|0", "is_fn_error|bool|0|false|0", "is_connection_error|bool|0|false|0",
      "created_time|datetime|0|datetime('now', 'localtime')|0"}},
    {"meta", {"key|varchar(10)|1|NULL|1", "value|text|1|''|0"}},
    {"users",
     {"name|varchar(128)|1|NULL|1", "pwd|text|1|NULL|0", "added_at|DATETIME|0|NULL|0", "is_deleted|bool|0|false|0",
      "connected_at|DATETIME|0|''|0", "active_IP|string|0|''|0"}},
};

// The default is compared as SQLite keeps it, as source text: a column with no default gives NULL,
// while block_id, declared "default null", gives the lower-case text null.
TEST_F(Schema, EveryTableHasItsColumnsTypesAndDefaults) {
  for (const auto& [table, columns] : expectedColumns) {
    std::vector<std::string> found;
    // Only the three type names that SQLite may report in capitals are lowered, so the case of the
    // others, such as DATETIME in users, is still compared. The regex drops one pair of
    // parentheses around a default: "|(datetime('now', 'localtime'))|" becomes "|datetime('now',
    // 'localtime')|". A type such as varchar(16) keeps its own, since no "|" stands right before
    // the parenthesis.
    for (const auto& row :
         sql().rows("select name, case when type in ('INT', 'INTEGER', 'TEXT') then lower(type) else type end, "
                    "\"notnull\", dflt_value, pk from pragma_table_info(?)",
                    {table}))
      found.push_back(std::regex_replace(row, std::regex(R"(\|\((.*)\)\|)"), "|$1|"));
    // The vectors compare in order, so a column that moved fails as well as one that changed; a
    // missing table gives an empty list and fails too.
    EXPECT_EQ(found, columns) << table;
  }
  // The exact list also catches a table that was added without an entry above. The filter leaves
  // out SQLite's own tables, such as sqlite_sequence, which autoincrement creates.
  EXPECT_EQ(sql().rows("select name from sqlite_master where type = 'table' and name not like 'sqlite%' "
                       "order by name"),
            (std::vector<std::string>{"block_records", "devices", "global_settings", "meta", "requests", "results",
                                      "users"}));
}

TEST_F(Schema, IndexForeignKeysTriggerAndTheSettingsRow) {
  EXPECT_EQ(sql().value("select \"unique\" from pragma_index_list('results') where name = 'idx_results'"), "1");
  // The order counts: with request_id first, the index also serves a search by request_id alone.
  EXPECT_EQ(sql().rows("select name from pragma_index_info('idx_results')"),
            (std::vector<std::string>{"request_id", "number"}));
  // Each row is the parent table, the child column, the parent column and the delete action.
  EXPECT_EQ(sql().rows("select \"table\", \"from\", \"to\", on_delete from pragma_foreign_key_list('results')"),
            (std::vector<std::string>{"requests|request_id|id|CASCADE"}));
  EXPECT_EQ(sql().rows("select \"table\", \"from\", \"to\", on_delete from pragma_foreign_key_list('block_records')"),
            (std::vector<std::string>{"devices|device_id|id|CASCADE"}));
  EXPECT_NE(sql().value("select sql from sqlite_master where name = 'block_records'").find("constraint fk_req_id"),
            std::string::npos);
  EXPECT_EQ(sql().value("select tbl_name from sqlite_master where type = 'trigger' and name = 'clear_requests'"),
            "requests");
  // In column order: id 0, empty scripts_path, invert_cd_status 0, empty header and footer lines,
  // block_on_print_errors 0, delete_requests_after 43200, validate_requests_on_add 0. The insert
  // does not name the last one, so its 0 comes from the column default.
  EXPECT_EQ(sql().rows("select * from global_settings"), (std::vector<std::string>{"0||0|||0|43200|0"}));

  // The script runs at every construction: a second run adds nothing and
  // keeps a changed settings row.
  sql().execute("update global_settings set delete_requests_after = 60");
  // The value 60 differs from the default 43200, so a row that was replaced or inserted again
  // would show in the next check.
  sql().script(schema);
  EXPECT_EQ(sql().rows("select id, delete_requests_after from global_settings"), (std::vector<std::string>{"0|60"}));
}

TEST_F(Schema, TheFileAndItsJournalAreTheOwnersOnly) {
  // The write is what brings the journal file into being; without it the second stat would find
  // nothing.
  addDevice("KKT");
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  // The mask removes the file type bits, which st_mode carries beside the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The journal is truncated, not deleted, after a write.
  ASSERT_EQ(::stat((file_.string() + "-journal").c_str(), &info), 0);
  // SQLite gives a journal the permissions of its database file, so this follows from the mode of
  // the main file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A file that an older installation left readable is narrowed.
  ::chmod(file_.c_str(), 0644);
  // Any operation that opens the file would do: open() sees that 0644 & 077 is not zero and sets
  // 0644 & 0700, which is 0600.
  ASSERT_TRUE(storage_->GetDevice("KKT", false));
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// foreign_keys and synchronous belong to a connection and not to the file, so they must be read on
// the very connection that open() returned.
TEST_F(Schema, EveryOpeningSetsThePragmas) {
  auto connection = storage_->open();
  ASSERT_TRUE(connection);
  std::map<std::string, std::string> pragmas;
  for (const char* name : {"foreign_keys", "synchronous", "journal_mode"}) {
    (*connection)->queryRow(std::string("pragma ") + name, {}, [&](const Row& row) {
      pragmas[name] = row.textAt(0).value_or("");
      return Error();
    });
  }
  EXPECT_EQ(pragmas["foreign_keys"], "1");
  EXPECT_EQ(pragmas["synchronous"], "3");  // EXTRA
  EXPECT_EQ(pragmas["journal_mode"], "truncate");
}

TEST_F(Schema, DateTimesAreStoredAsTheLocalWallClockText) {
  addDevice("KKT");
  // The sign in a POSIX zone text is reversed: "XYZ-14" means local time is UTC plus 14 hours.
  const ScopedZone zone("XYZ-14");  // fourteen hours east of UTC
  ASSERT_FALSE(storage_->SetLockId("KKT", "lock-1"));
  const std::string stored = sql().value("select lock_datetime from devices where id = 'KKT'");
  ASSERT_TRUE(std::regex_match(stored, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << stored;
  // Read back as UTC fields, the text stands fourteen hours ahead of now.
  const auto shift = Common::timeFromStoredText(stored).fields - std::chrono::system_clock::now();
  // At 10:00 UTC the stored text says 00:00 of the next day, a shift of 14 hours; text stored in
  // UTC would give about zero. The five minutes either way allow for the dropped fractions of a
  // second and the running time.
  EXPECT_GT(shift, std::chrono::hours(14) - std::chrono::minutes(5));
  EXPECT_LT(shift, std::chrono::hours(14) + std::chrono::minutes(5));
}

}  // namespace
}  // namespace Korvel::Storage::Testing
