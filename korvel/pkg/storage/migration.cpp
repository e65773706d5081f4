/*
 * Takes over the old server's data in two independent steps. The first reads the settings file
 * and, if it is usable, opens the old database, converts the retention time, replaces all devices
 * with one called KKT, loads the old queue into memory and writes it to the new database in one
 * transaction. The second copies the driver's pictures and tables file by file. Helpers turn
 * loosely typed JSON and SQLite values into fixed ones, falling back to defaults so that one bad
 * value does not stop the rest.
 */
#include "korvel/pkg/storage/migration.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "korvel/pkg/common/data_folders.h"
#include "korvel/pkg/logger/web_logger.h"
#include "korvel/pkg/storage/sqlite3_storage.h"
#include "services/platform/json_reader.h"

namespace Korvel::Storage {
namespace {

using Plix10::Services::errorText;
using Plix10::Services::newError;

// The format must contain exactly one %s, which receives the error text.
void logError(const char* format, const Error& error) { Logging::Logger().Printf(format, errorText(error).c_str()); }

// The settings file's "main" values: each a JSON number or text.
struct OldSettings {
  bool isActive = false;
  // Starts as an empty object, so a file holding just {} still gives a device, made wholly of
  // defaults.
  Json::Value main{Json::objectValue};
};

// Gives nothing when the file cannot be read, is not strict JSON or has a section of the wrong
// type. The caller treats all these cases alike and changes nothing. Missing or null sections are
// accepted and keep the defaults.
std::optional<OldSettings> readOldSettings(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto root = Plix10::Services::parseJsonStrict(text.str());
  if (!root || !root->isObject()) return std::nullopt;
  OldSettings settings;
  const Json::Value& common = (*root)["common"];
  if (!common.isNull()) {
    if (!common.isObject()) return std::nullopt;
    const Json::Value& active = common["is_active"];
    if (!active.isNull() && !active.isBool()) return std::nullopt;
    // A missing is_active is null here, and null reads as false.
    settings.isActive = active.asBool();
  }
  const Json::Value& devices = (*root)["devices"];
  if (!devices.isNull()) {
    if (!devices.isObject() || (!devices["main"].isNull() && !devices["main"].isObject())) return std::nullopt;
    if (devices["main"].isObject()) settings.main = devices["main"];
  }
  return settings;
}

// Accepts a text only if all of it is one integer that fits 64 bits: "80" gives 80, while "",
// "80x", " 80" and "+80" give nothing.
std::optional<int64_t> decimal(const std::string& text) {
  int64_t value = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (fault != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The value counts as the number n when it is that JSON number or the
// decimal text of n.
bool isNumber(const Json::Value& value, int64_t n) {
  // Compared as doubles, so both 2 and 2.0 count as 2.
  if (value.isNumeric()) return value.asDouble() == static_cast<double>(n);
  // A text that is no number gives an empty optional, which is equal to no n.
  if (value.isString()) return decimal(value.asString()) == n;
  return false;
}

// USB is the answer for whatever is not matched: 1, a missing port, and also a text such as "tcp".
std::string portKind(const Json::Value& port) {
  if (isNumber(port, 0)) return "com";
  if (isNumber(port, 3)) return "bluetooth";
  if (isNumber(port, 2)) return "tcp";
  return "usb";
}

// A JSON number's integer part, a text's decimal value (0 when none), any
// other kind the default.
int64_t integerOf(const Json::Value& value, int64_t fallback) {
  // Cuts towards zero, so 5555.7 becomes 5555.
  if (value.isNumeric()) return static_cast<int64_t>(std::trunc(value.asDouble()));
  // A text that is not a number gives 0, not the fallback: a baud rate of "fast" is stored as 0,
  // while true or null gives 115200.
  if (value.isString()) return decimal(value.asString()).value_or(0);
  return fallback;
}

// A value stored as it came: a number as a number, a text as a text.
SqlValue asStored(const Json::Value& value) {
  // Whole numbers are tested first, so that 4 stays an integer instead of becoming a double.
  // Values beyond the signed 64-bit range go as a double, because SQLite has no larger integer.
  if (value.isIntegral())
    return value.isUInt64() && !value.isInt64() ? SqlValue(value.asDouble()) : SqlValue(value.asInt64());
  if (value.isNumeric()) return value.asDouble();
  if (value.isString()) return value.asString();
  if (value.isBool()) return value.asBool();
  return {};
}

struct OldTask {
  std::string uuid, data;
  bool isReady = false, isCanceled = false;
  // Kept as it was read; SQLite's datetime() interprets it when the row is inserted.
  SqlValue timestamp;
};

struct OldResult {
  std::string uuid, errorDescription, resultData;
  int64_t number = 0, status = 0, errorCode = 0;
  SqlValue timestamp;
};

// Reads one column into the field; the first failure of the row is kept.
template <class T>
void readInto(Result<T> value, T& field, Error& failure) {
  // After a failure the field keeps its default, so an is_ready that cannot be read leaves the
  // task not ready instead of losing it.
  if (value)
    field = std::move(*value);
  else if (!failure)
    failure = value.error();
}

// The outcome of the query itself is not looked at: an old database without this table gives an
// empty list and the migration goes on.
std::vector<OldTask> readOldTasks(Connection& old) {
  std::vector<OldTask> tasks;
  old.query("select * from json_tasks", {}, [&](const Row& row) {
    OldTask task;
    Error failure;
    readInto(row.text("uuid"), task.uuid, failure);
    readInto(row.text("data"), task.data, failure);
    readInto(row.boolean("is_ready"), task.isReady, failure);
    // The column may be absent from an old database. Then the task counts as not canceled and
    // nothing is logged.
    if (row.has("is_canceled")) readInto(row.boolean("is_canceled"), task.isCanceled, failure);
    readInto(row.value("timestamp"), task.timestamp, failure);
    // One message per row, carrying the first failure, however many columns could not be read. The
    // row is added all the same.
    if (failure) logError("[МИГРАЦИЯ] Не удалось считать задание - %s", failure);
    tasks.push_back(std::move(task));
    return Error();
  });
  return tasks;
}

// Works like readOldTasks, with every column required. A status that cannot be read stays 0, which
// also keeps it from marking the request as in progress.
std::vector<OldResult> readOldResults(Connection& old) {
  std::vector<OldResult> results;
  old.query("select * from json_results", {}, [&](const Row& row) {
    OldResult result;
    Error failure;
    readInto(row.text("uuid"), result.uuid, failure);
    readInto(row.integer("number"), result.number, failure);
    readInto(row.value("timestamp"), result.timestamp, failure);
    readInto(row.integer("status"), result.status, failure);
    readInto(row.integer("error_code"), result.errorCode, failure);
    readInto(row.text("error_description"), result.errorDescription, failure);
    readInto(row.text("result_data"), result.resultData, failure);
    if (failure) logError("[МИГРАЦИЯ] Не удалось считать результат задания - %s", failure);
    results.push_back(std::move(result));
    return Error();
  });
  return results;
}

// Replaces the new queue with the given one. The old tables link a result to its task by uuid, the
// new ones by request id, so each task is inserted first and its results are then found by
// scanning the whole list. Results whose uuid belongs to no task are not copied.
void copyQueue(Connection& db, const std::vector<OldTask>& tasks, const std::vector<OldResult>& results) {
  // Every failure is logged and the copy goes on; the transaction commits.
  (void)DoInTransaction(db, [&](Connection& tx) -> Error {
    if (auto cleared = tx.execute("delete from requests"); !cleared)
      logError("[МИГРАЦИЯ] Ошибка очистки запросов - %s", cleared.error());
    if (auto cleared = tx.execute("delete from results"); !cleared)
      logError("[МИГРАЦИЯ] Ошибка очистки результатов запросов - %s", cleared.error());
    for (const auto& task : tasks) {
      auto inserted = tx.execute(
          "insert into requests (uuid, device_id, created_time, finished_time, data, is_ready, is_canceled) "
          "values (?, 'KKT', datetime(?), datetime(?), ?, ?, ?)",
          {task.uuid, task.timestamp, task.timestamp, task.data, task.isReady, task.isCanceled});
      // Without a request row there is no id to attach results to, so the task's results are
      // skipped with it.
      if (!inserted) {
        logError("[МИГРАЦИЯ] Не удалось перенести задание - %s", inserted.error());
        continue;
      }
      // Must be read before the results are inserted, since each insert changes the last id.
      const int64_t requestId = tx.lastInsertId();
      bool inProgress = false;
      for (const auto& result : results) {
        if (result.uuid != task.uuid) continue;
        // One result with status 1 is enough: statuses 2 and 1 give a request in progress, a
        // single 3 does not.
        inProgress = inProgress || result.status == 1;
        auto copied = tx.execute(
            "insert into results (request_id, number, created_time, updated_time, status, error_code, "
            "error_description, result_data) values (?, ?, datetime(?), datetime(?), ?, ?, ?, ?)",
            {requestId, result.number, result.timestamp, result.timestamp, result.status, result.errorCode,
             result.errorDescription, result.resultData});
        if (!copied) logError("[МИГРАЦИЯ] Не удалось перенести результат задания - %s", copied.error());
      }
      // Set afterwards because the flag is known only once all results have been looked at, while
      // they needed the request's id first.
      if (auto updated = tx.execute("update requests set in_progress = ? where id = ?", {inProgress, requestId});
          !updated)
        logError("[МИГРАЦИЯ] Не удалось обновить статус задания - %s", updated.error());
    }
    return {};
  });
}

// Returns sorted bare names, since a directory has no fixed order. The listed flag tells a folder
// that could not be opened from an empty one; an error while walking keeps the names found so far.
std::vector<std::filesystem::path> listFolder(const std::filesystem::path& folder, bool& listed) {
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  listed = !error;
  if (error) return entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    entries.push_back(it->path().filename());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

void makeFolderOrStop(const std::filesystem::path& folder) {
  if (Error error = MkdirAllSilent(folder, 0755)) Logging::Logger().Panic(errorText(error));
}

}  // namespace

// The settings file decides everything: without a usable one the function returns before the new
// database is touched.
void migrateFromJavaServer(Connection& db, const Plix10::Services::Folders& folders) {
  const auto settingsFile = Common::GetOldServerConfigFile(folders);
  const auto settings = readOldSettings(settingsFile);
  if (!settings) {
    Logging::Logger().Printf("Не найден файл настроек (%s)", settingsFile.c_str());
    return;
  }
  const auto databaseFile = Common::GetOldServerDataBaseFile(folders);
  // Opening creates a missing file if its folder exists. The migration then goes on with an empty
  // old database, so the device is still replaced and the queue emptied.
  auto old = Connection::open(databaseFile);
  if (!old) {
    Logging::Logger().Printf("Не найден файл БД (%s)", databaseFile.c_str());
    return;
  }

  int64_t clearInterval = 0;
  // If the value cannot be read, for instance because the table is missing, the new retention time
  // stays as it is. Otherwise 24 hours become 1440 minutes.
  Error interval =
      (*old)->queryRow("select value from settings where setting = 'clear_interval'", {}, [&](const Row& row) -> Error {
        auto value = row.integer("value");
        if (!value) return value.error();
        clearInterval = *value;
        return {};
      });
  if (!interval) {
    // The old server counted hours, the new one minutes.
    auto updated =
        db.execute("update global_settings set delete_requests_after = ? where id = 0", {clearInterval * 60});
    if (!updated) logError("[МИГРАЦИЯ] Ошибка миграции настроек - %s", updated.error());
  }

  // A copy, because the defaults below are added to it.
  Json::Value main = settings->main;
  const std::pair<const char*, Json::Value> defaults[] = {
      {"ComFile", "1"}, {"OfdChannel", 2}, {"UsbDevicePath", ""}, {"BaudRate", 115200},
      {"Port", 1},      {"IPPort", 0},     {"IPAddress", ""},
  };
  // Fills in absent keys only. A key that is present with null or an odd type stays, and the
  // conversions below deal with it.
  for (const auto& [key, value] : defaults)
    if (!main.isMember(key)) main[key] = value;

  // All existing devices go, not just an earlier KKT. The id inserted next has to match the
  // device_id that copyQueue writes for every request.
  if (auto cleared = db.execute("delete from devices"); !cleared)
    logError("[МИГРАЦИЯ] Ошибка очистки устройств - %s", cleared.error());
  auto inserted = db.execute(
      "insert into devices (id, is_active, is_default, model, port, com, baud_rate, usb, ip_addr, ip_port, mac, "
      "ofd_channel) values ('KKT', ?, true, 500, ?, ?, ?, ?, ?, ?, '', ?)",
      {settings->isActive, portKind(main["Port"]), asStored(main["ComFile"]), integerOf(main["BaudRate"], 115200),
       asStored(main["UsbDevicePath"]), asStored(main["IPAddress"]), integerOf(main["IPPort"], 0),
       std::string(isNumber(main["OfdChannel"], 0) ? "none" : "auto")});
  if (!inserted) logError("[МИГРАЦИЯ] Ошибка переноса устройства - %s", inserted.error());

  const auto tasks = readOldTasks(**old);
  const auto results = readOldResults(**old);
  // Called even when both lists are empty; it then just clears the new queue.
  copyQueue(db, tasks, results);
}

// Needs no settings file or old database. A file that fails to copy is passed over and the others
// are still copied.
void migrateDriverHome(const std::filesystem::path& newHome, const Plix10::Services::Folders& folders) {
  const auto oldHome = Common::GetOldServerDriverHome(folders);
  bool listed = false;
  // Each entry of the old pictures folder is taken as a sub-folder.
  for (const auto& entry : listFolder(oldHome / "pictures", listed)) {
    makeFolderOrStop(newHome / "pictures" / entry);
    bool entryListed = false;
    // A plain file in the pictures folder cannot be listed, so it gives no names and ends up as an
    // empty folder bearing its name.
    for (const auto& file : listFolder(oldHome / "pictures" / entry, entryListed))
      (void)copyFileContents(oldHome / "pictures" / entry / file, newHome / "pictures" / entry / file);
  }
  const auto tables = listFolder(oldHome / "tables", listed);
  // With nothing to copy, the new tables folder is not created.
  if (!listed || tables.empty()) return;
  makeFolderOrStop(newHome / "tables");
  for (const auto& file : tables) (void)copyFileContents(oldHome / "tables" / file, newHome / "tables" / file);
}

Error copyFileContents(const std::filesystem::path& source, const std::filesystem::path& destination) {
  // Reads errno, so it has to be called right after the failing call, before another one can
  // overwrite it.
  auto failure = [](const char* what, const std::filesystem::path& path) {
    return newError(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
  };
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failure("open", source);
  // The driver reads these files later: nobody but the owner may change them.
  const int out = ::open(destination.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    // Built before the source is closed, because close may change errno.
    Error error = failure("open", destination);
    ::close(in);
    return error;
  }
  Error error;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    // A signal interrupted the call before any data came, so it is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = failure("read", source);
      break;
    }
    if (got == 0) break;
    // A write may take less than it was offered: if 40000 of 65536 bytes go out, the next round
    // starts at offset 40000 with 25536 left.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        error = failure("write", destination);
        break;
      }
      done += put;
    }
    // The break after a failed write leaves just the inner loop; this one ends the copy.
    if (error) break;
  }
  // Waits until the data has reached the disk. Skipped after an earlier error, so that the first
  // one is reported.
  if (!error && ::fsync(out) != 0) error = failure("sync", destination);
  ::close(in);
  // The close stands first in the condition so that it runs even after an error; it can also
  // report a late write failure itself.
  if (::close(out) != 0 && !error) error = failure("close", destination);
  return error;
}

}  // namespace Korvel::Storage
