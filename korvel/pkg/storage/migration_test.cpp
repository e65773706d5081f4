/*
 * Runs the migration against old-server files built in temporary folders and compares the new
 * database and driver home with exact expected rows. Some tests go through construct(), which
 * creates the storage and takes the old data over once; the mfj entry in the meta table records
 * this, and setting it to '0' makes the next construct() migrate again. Others call the migration
 * functions directly to try many inputs or single failures.
 */
#include "korvel/pkg/storage/migration.h"

#include <sys/stat.h>

#include "korvel/pkg/logger/log_capture.h"
#include "korvel/pkg/logger/stop_expectation.h"
#include "korvel/pkg/storage/construction_test_support.h"

namespace Korvel::Storage::Testing {
namespace {

// Adds a queue and device that did not come from the old server, so that tests can see whether a
// migration replaced or spared them.
class Migration : public ConstructionTest {
 protected:
  // A constructed file that already holds a device of its own with one
  // request of one task.
  void constructWithOwnDeviceAndRequest() {
    construct();
    Sqlite3Storage storage(file_);
    Common::Device device = Common::DefaultDevice();
    device.ID = "MINE";
    // A failed ASSERT leaves this helper but not the calling test, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_FALSE(storage.AddDevice(device));
    Common::Request request;
    request.UUID = "mine";
    request.RequestBodyJson = Json::Value(Json::arrayValue);
    request.RequestBodyJson.append(1);
    ASSERT_TRUE(storage.AddRequest("MINE", request));
  }
};

// Mixes JSON types on purpose: the texts "2" and "57600" must be read as numbers, 5555.7 must lose
// its fraction, the numeric ComFile must stay 4, and an OfdChannel of "0" must give "none".
constexpr const char* fullSettings = R"({
  "common": {"is_active": true},
  "devices": {"main": {"ComFile": 4, "OfdChannel": "0", "UsbDevicePath": "/dev/ttyACM0", "BaudRate": "57600",
                       "Port": "2", "IPPort": 5555.7, "IPAddress": "192.168.1.10"}}
})";

// The order here fixes the order in the expected texts, where columns are joined by a bar; the
// empty mac shows as two bars in a row.
constexpr const char* deviceColumns =
    "select id, is_active, is_default, model, port, com, baud_rate, usb, ip_addr, ip_port, mac, "
    "ofd_channel from devices";

// Walks through the whole take-over: settings, queue, pictures and tables, then a second start
// that must change nothing.
TEST_F(Migration, TheOldServersSettingsQueueAndDriverFilesAreTakenOverOnce) {
  writeFile(oldSettingsFile(), fullSettings);
  std::filesystem::create_directories(oldDatabaseFile().parent_path());
  Sql(oldDatabaseFile()).script(fixture("old_server.sql"));
  writeFile(oldDriverHome() / "pictures/logo/1.bmp", "picture one");
  writeFile(oldDriverHome() / "pictures/logo/2.bmp", "picture two");
  std::filesystem::create_directories(oldDriverHome() / "pictures/empty");
  writeFile(oldDriverHome() / "pictures/stray.bmp", "not in a sub-folder");
  writeFile(oldDriverHome() / "tables/table1.tbl", "table");

  // Capturing has to begin before construct(), as the messages checked below are written during
  // it.
  Logging::LogCapture log;
  construct();

  EXPECT_EQ(sql().rows(deviceColumns),
            (std::vector<std::string>{"KKT|1|1|500|tcp|4|57600|/dev/ttyACM0|192.168.1.10|5555||none"}));
  // 24 hours in the old database times 60.
  EXPECT_EQ(sql().value("select delete_requests_after from global_settings"), "1440");
  // The ancient task came over and left again at the next insert.
  EXPECT_EQ(sql().rows("select uuid, device_id, created_time, finished_time, is_ready, is_canceled, in_progress "
                       "from requests order by id"),
            (std::vector<std::string>{"old-1|KKT|2030-02-01 09:00:00|2030-02-01 09:00:00|0|0|1",
                                      "old-2|KKT|2030-02-01 09:05:00|2030-02-01 09:05:00|1|1|0"}));
  // These statuses explain the in_progress flags above: old-1 has a result with status 1 and is in
  // progress, old-2 has a single 3 and is not.
  EXPECT_EQ(sql().rows("select q.uuid, r.number, r.created_time, r.updated_time, r.status, r.error_code, "
                       "r.error_description, r.result_data from results r join requests q on q.id = r.request_id "
                       "order by q.id, r.number"),
            (std::vector<std::string>{"old-1|0|2030-02-01 09:00:01|2030-02-01 09:00:01|2|0||{\"n\":1}",
                                      "old-1|1|2030-02-01 09:00:02|2030-02-01 09:00:02|1|0||",
                                      "old-2|0|2030-02-01 09:05:01|2030-02-01 09:05:01|3|16|Нет бумаги|{}"}));
  EXPECT_EQ(sql().value("select count(*) from results"), "3");  // the result of no task stays behind
  EXPECT_TRUE(log.contains("Переносим БД с предыдущего поколения..."));
  // The message ends with the database's own error text, so just its beginning is compared.
  bool skipped = false;
  for (const auto& line : log.lines())
    skipped = skipped || line.rfind("[МИГРАЦИЯ] Не удалось перенести задание - ", 0) == 0;
  EXPECT_TRUE(skipped) << "the task whose time SQLite cannot read";

  const auto home = data_ / "vkd10";
  EXPECT_EQ(Plix10::Services::Testing::readFileText(home / "pictures/logo/1.bmp"), "picture one");
  EXPECT_EQ(Plix10::Services::Testing::readFileText(home / "pictures/logo/2.bmp"), "picture two");
  EXPECT_TRUE(std::filesystem::is_directory(home / "pictures/empty"));
  // The stray file's name is taken as a sub-folder, so a folder appears in its place and the
  // file's content is not copied.
  EXPECT_TRUE(std::filesystem::is_directory(home / "pictures/stray.bmp"));
  EXPECT_TRUE(std::filesystem::is_empty(home / "pictures/stray.bmp"));
  EXPECT_EQ(Plix10::Services::Testing::readFileText(home / "tables/table1.tbl"), "table");

  // The old files are left as they were, and a second start takes nothing.
  EXPECT_EQ(Sql(oldDatabaseFile()).value("select count(*) from json_tasks"), "4");
  // With the devices gone, a repeated migration would give itself away by bringing KKT back.
  sql().execute("delete from devices");
  construct();
  EXPECT_EQ(sql().value("select count(*) from devices"), "0");
}

// Calls the migration directly, since construct() would take the data over just once. Each case
// replaces the device left by the one before. The old database's folder exists without a file, so
// it is opened as an empty database.
TEST_F(Migration, PortAndChannelAndNumbersOfTheSettingsFile) {
  construct();
  std::filesystem::create_directories(oldDatabaseFile().parent_path());
  struct Case {
    std::string main;
    std::string expected;  // port, com, baud_rate, ip_port, ofd_channel
  };
  // The cases separate a wrong type from a bad text: BaudRate true falls back to 115200, while
  // "fast" becomes 0. A Port of "tcp" is not a number and therefore ends as usb.
  const Case table[] = {
      {R"({"Port": 2})", "tcp|1|115200|0|auto"},
      {R"({"Port": "2"})", "tcp|1|115200|0|auto"},
      {R"({"Port": 0, "OfdChannel": 0})", "com|1|115200|0|none"},
      {R"({"Port": "3", "OfdChannel": 1})", "bluetooth|1|115200|0|auto"},
      {R"({"Port": 1})", "usb|1|115200|0|auto"},
      {R"({})", "usb|1|115200|0|auto"},
      {R"({"Port": "tcp", "BaudRate": "fast", "IPPort": "80"})", "usb|1|0|80|auto"},
      {R"({"BaudRate": true, "IPPort": null, "ComFile": "COM7"})", "usb|COM7|115200|0|auto"},
      {R"({"BaudRate": 9600.9, "ComFile": 3})", "usb|3|9600|0|auto"},
  };
  for (const auto& c : table) {
    writeFile(oldSettingsFile(), R"({"devices": {"main": )" + c.main + "}}");
    auto connection = Connection::open(file_);
    ASSERT_TRUE(connection);
    migrateFromJavaServer(**connection, *folders_);
    EXPECT_EQ(sql().rows("select port, com, baud_rate, ip_port, ofd_channel from devices"),
              (std::vector<std::string>{c.expected}))
        << c.main;
    // None of the cases has a "common" section, so the device is inactive.
    EXPECT_EQ(sql().value("select is_active from devices"), "0") << c.main;
  }
}

TEST_F(Migration, NoUsableSettingsFileChangesNothingButTheDriverHomeIsStillCopied) {
  ASSERT_NO_FATAL_FAILURE(constructWithOwnDeviceAndRequest());
  writeFile(oldDriverHome() / "tables/t", "table");

  // The null pointer stands for no file at all. The cast gives the list one element type; a bare
  // nullptr beside string literals would not compile. The last entry is valid JSON whose is_active
  // has the wrong type.
  for (const char* settings : {static_cast<const char*>(nullptr), "not json", R"({"common": {"is_active": "yes"}})"}) {
    if (settings) writeFile(oldSettingsFile(), settings);
    // Resets the mark so that construct() tries the migration again in each round.
    sql().execute("update meta set value = '0' where key = 'mfj'");
    const auto before = sql().dump();
    Logging::LogCapture log;
    construct();
    EXPECT_TRUE(log.contains("Не найден файл настроек (" + oldSettingsFile().string() + ")"));
    auto after = sql().dump();
    EXPECT_EQ(after["devices"], before.at("devices"));
    EXPECT_EQ(after["requests"], before.at("requests"));
    EXPECT_EQ(after["global_settings"], before.at("global_settings"));
    // The driver files do not depend on the settings file, so they arrive even though the database
    // part gave up.
    EXPECT_TRUE(std::filesystem::exists(data_ / "vkd10/tables/t"));
    // Removed so that the next round has to copy the file anew to pass.
    std::filesystem::remove(data_ / "vkd10/tables/t");
  }
}

TEST_F(Migration, ASettingsFileWithoutItsDatabaseStillReplacesTheDevicesAndEmptiesTheQueue) {
  ASSERT_NO_FATAL_FAILURE(constructWithOwnDeviceAndRequest());

  writeFile(oldSettingsFile(), R"({"devices": {"main": {"Port": 0}}})");
  // Only the folder is made. Opening the old database then creates an empty file in it, which the
  // existence check below confirms.
  std::filesystem::create_directories(oldDatabaseFile().parent_path());
  sql().execute("update meta set value = '0' where key = 'mfj'");
  construct();
  EXPECT_TRUE(std::filesystem::exists(oldDatabaseFile()));
  // MINE is gone and KKT has taken its place; its request goes too, although the old side had no
  // queue to copy.
  EXPECT_EQ(sql().rows("select id, port from devices"), (std::vector<std::string>{"KKT|com"}));
  EXPECT_EQ(sql().value("select count(*) from requests"), "0");
  EXPECT_EQ(sql().value("select count(*) from results"), "0");
}

TEST_F(Migration, UnreadableRowsAreLoggedAndKeptWithWhatWasRead) {
  construct();
  // An empty object is a usable settings file, so the migration goes on to the database.
  writeFile(oldSettingsFile(), "{}");
  std::filesystem::create_directories(oldDatabaseFile().parent_path());
  // No is_canceled column, no settings table, one row that cannot be read.
  Sql(oldDatabaseFile())
      .script(
          "create table json_tasks (uuid text, data text, is_ready bool, timestamp datetime);"
          "insert into json_tasks values ('t1', '[]', 'maybe', '2030-03-01 08:00:00'),"
          "                              ('t2', '[]', true, '2030-03-01 08:00:01');"
          "create table json_results (uuid text, number integer, timestamp datetime, status integer,"
          "                           error_code integer, error_description text, result_data text);"
          "insert into json_results values ('t2', 0, '2030-03-01 08:00:02', 'two', 0, '', '');");
  auto connection = Connection::open(file_);
  ASSERT_TRUE(connection);
  Logging::LogCapture log;
  migrateFromJavaServer(**connection, *folders_);
  // t1's 'maybe' is no boolean, so is_ready keeps its default of false, and the missing column
  // leaves both tasks not canceled.
  EXPECT_EQ(sql().rows("select uuid, is_ready, is_canceled from requests order by id"),
            (std::vector<std::string>{"t1|0|0", "t2|1|0"}));
  // The status 'two' cannot be read as an integer and stays 0, but the result is still copied.
  EXPECT_EQ(sql().rows("select status from results"), (std::vector<std::string>{"0"}));
  // Without the old settings table the value made by construct() stays.
  EXPECT_EQ(sql().value("select delete_requests_after from global_settings"), "43200");
  size_t unreadable = 0;
  // Both messages, for tasks and for results, share this beginning. One line comes from t1 and one
  // from t2's result, which makes two.
  for (const auto& line : log.lines()) unreadable += line.rfind("[МИГРАЦИЯ] Не удалось считать", 0) == 0;
  EXPECT_EQ(unreadable, 2u);
}

TEST_F(Migration, CopiesAreNotWritableByOtherUsers) {
  writeFile(root_ / "source", "bytes");
  // With the umask cleared, the mode seen below comes from the copy function alone. The old value
  // is put back before the first ASSERT, which could leave the test early.
  const mode_t old = ::umask(0);
  const Error error = copyFileContents(root_ / "source", root_ / "copy");
  ::umask(old);
  ASSERT_FALSE(error) << errorText(error);
  struct stat info {};
  ASSERT_EQ(::stat((root_ / "copy").c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(Plix10::Services::Testing::readFileText(root_ / "copy"), "bytes");
  // A missing source and a missing destination folder are both returned as errors; the function
  // does not create folders.
  EXPECT_TRUE(copyFileContents(root_ / "missing", root_ / "copy2"));
  EXPECT_TRUE(copyFileContents(root_ / "source", root_ / "no-folder" / "copy"));
}

using MigrationDeathTest = ConstructionTest;

// A plain file named pictures blocks the folder pictures/logo from being made. GoogleTest runs
// suites whose names end in DeathTest before the others.
TEST_F(MigrationDeathTest, AFolderOfTheNewHomeThatCannotBeMadeStopsTheProgram) {
  std::filesystem::create_directories(oldDriverHome() / "pictures/logo");
  writeFile(data_ / "vkd10" / "pictures", "a file where the folder goes");
  EXPECT_STOPS(migrateDriverHome(data_ / "vkd10", *folders_), "mkdir");
}

}  // namespace
}  // namespace Korvel::Storage::Testing
