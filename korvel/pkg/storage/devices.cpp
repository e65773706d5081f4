/*
 * Stores, reads and deletes devices in the SQLite database. Rows become Device records through one
 * shared reader, and adding and changing a device share one column list, so both directions must
 * agree on the column names. Writes run inside DoInTransaction, where returning an error undoes
 * the statements before it. A soft delete keeps the row but gives it a new id and moves its
 * requests and block records along, which frees the old id for a new device; a permanent delete
 * removes the row. Global settings are laid over a device's own values on request, in memory,
 * without touching its row.
 */
#include "korvel/pkg/logger/web_logger.h"
#include "korvel/pkg/storage/row_fields.h"
#include "korvel/pkg/storage/sqlite3_storage.h"
#include "korvel/pkg/storage/storage_errors.h"
#include "korvel/pkg/storage/write_helpers.h"
#include "services/platform/random.h"

namespace Korvel::Storage {
namespace {

using Plix10::Services::errorIs;

// A failed read does not stop this function: the field calls return plain values and the error is
// picked up from the reader afterwards. That is why the reader comes in by reference and the
// caller must check its error() before using the device.
Device deviceFromRow(RowFields& in) {
  Device device;
  device.ID = in.text("id");
  device.Name = in.text("name");
  auto& connection = device.connectionSettings;
  connection.Model = in.number<uint32_t>("model");
  connection.AccessPassword = in.text("access_password");
  connection.UserPassword = in.text("user_password");
  connection.Port = in.text("port");
  connection.Com = in.text("com");
  connection.BaudRate = in.number<uint32_t>("baud_rate");
  connection.IPAddr = in.text("ip_addr");
  connection.IPPort = in.number<uint16_t>("ip_port");
  connection.MACAddr = in.text("mac");
  connection.OfdChannel = in.text("ofd_channel");
  connection.UsbDevice = in.text("usb");
  auto& other = device.otherSettings;
  other.UseGlobalScriptsSettings = in.flag("use_global_sp");
  other.ScriptsPath = in.text("scripts_path");
  other.UseGlobalInvertCashDrawerStatusFlag = in.flag("use_global_icds");
  other.InvertCashDrawerStatusFlag = in.flag("invert_cd_status");
  other.UseGlobalAdditionalHeaderLines = in.flag("use_global_hl");
  other.AdditionalHeaderLines = in.text("header_lines");
  other.UseGlobalAdditionalFooterLines = in.flag("use_global_fl");
  other.AdditionalFooterLines = in.text("footer_lines");
  device.IsActive = in.flag("is_active");
  device.IsDefault = in.flag("is_default");
  device.IsLock = in.flag("is_lock");
  return device;
}

// The record is filled even when an error is returned, so on failure a caller must drop it.
Error readDeviceRow(const Row& row, Device& out) {
  RowFields in(row);
  out = deviceFromRow(in);
  return in.error();
}

// One column of the settings row, each by its own query.
template <class Read>
Error readGlobal(Connection& connection, const char* column, Read read) {
  // The column name becomes part of the SQL text, since SQL cannot bind a name as a parameter, so
  // pass fixed names and no outside input. The settings live in the row with id 0; without that
  // row the query ends in ErrNoRows.
  return connection.queryRow(std::string("select ") + column + " from global_settings where id = 0", {},
                             [&](const Row& row) { return read(row, column); });
}

// Replaces the own value by the global one where the matching UseGlobal flag is set. With
// UseGlobalScriptsSettings true, an own path /own and a global path /global, ScriptsPath becomes
// /global; with the flag false it stays /own and no query runs. The record alone changes, so a
// filled device handed on to ChangeDevice would store the global values as its own.
Error fillGlobals(Connection& connection, Device& device) {
  auto& other = device.otherSettings;
  // Builds a reader that puts a text column into the given field. The returned lambda holds a
  // reference to the field, which must outlive it; here it is used up within the same statement.
  auto readText = [](std::string& into) {
    return [&into](const Row& row, const char* column) -> Error {
      auto value = row.text(column);
      if (!value) return value.error();
      into = *value;
      return {};
    };
  };
  if (other.UseGlobalScriptsSettings)
    if (Error error = readGlobal(connection, "scripts_path", readText(other.ScriptsPath))) return error;
  if (other.UseGlobalInvertCashDrawerStatusFlag)
    if (Error error = readGlobal(connection, "invert_cd_status", [&](const Row& row, const char* column) -> Error {
          auto value = row.boolean(column);
          if (!value) return value.error();
          other.InvertCashDrawerStatusFlag = *value;
          return {};
        }))
      return error;
  if (other.UseGlobalAdditionalHeaderLines)
    if (Error error = readGlobal(connection, "header_lines", readText(other.AdditionalHeaderLines))) return error;
  if (other.UseGlobalAdditionalFooterLines)
    if (Error error = readGlobal(connection, "footer_lines", readText(other.AdditionalFooterLines))) return error;
  // A device with none of the four flags set gets here without a query, so a missing settings row
  // does not matter to it.
  return {};
}

// The values of a device's connection and other settings, in the order of
// deviceSettingColumns.
SqlValues settingValues(const Device& device) {
  const auto& c = device.connectionSettings;
  const auto& o = device.otherSettings;
  // The braces widen the numbers to int64_t and refuse to compile if a field's type could lose
  // values on the way.
  return {int64_t{c.Model},
          c.AccessPassword,
          c.UserPassword,
          c.Port,
          c.Com,
          int64_t{c.BaudRate},
          c.UsbDevice,
          c.IPAddr,
          int64_t{c.IPPort},
          c.MACAddr,
          c.OfdChannel,
          o.UseGlobalScriptsSettings,
          o.ScriptsPath,
          o.UseGlobalInvertCashDrawerStatusFlag,
          o.InvertCashDrawerStatusFlag,
          o.UseGlobalAdditionalHeaderLines,
          o.AdditionalHeaderLines,
          o.UseGlobalAdditionalFooterLines,
          o.AdditionalFooterLines};
}

// AddDevice and ChangeDevice build their SQL from this list, one placeholder per name, so its 19
// names must match the 19 entries of settingValues in number and order. Two swapped columns of the
// same type would store values in the wrong place without an error. A new setting has to be added
// here, in settingValues and in deviceFromRow. The activity, default and lock flags are left out,
// which is why ChangeDevice does not touch them.
constexpr const char* deviceSettingColumns[] = {
    "model",        "access_password", "user_password",    "port",          "com",          "baud_rate",
    "usb",          "ip_addr",         "ip_port",          "mac",           "ofd_channel",  "use_global_sp",
    "scripts_path", "use_global_icds", "invert_cd_status", "use_global_hl", "header_lines", "use_global_fl",
    "footer_lines",
};

// Moves every row that names the device to its new id. The block records
// refer to the device by a foreign key; the check waits for the commit,
// when device and records agree again.
Error moveDeviceRows(Connection& connection, const std::string& from, const std::string& to) {
  // Zero updated rows is no failure: a device may have no requests or block records.
  if (auto moved = connection.execute("update requests set device_id = ? where device_id = ?", {to, from}); !moved)
    return moved.error();
  if (auto moved = connection.execute("update block_records set device_id = ? where device_id = ?", {to, from}); !moved)
    return moved.error();
  return {};
}

// SQLite drops this setting at the end of the transaction, so it must be set inside each
// transaction that renames a device, before the first update.
Error deferForeignKeys(Connection& connection) {
  auto deferred = connection.execute("pragma defer_foreign_keys = ON");
  return deferred ? Error() : deferred.error();
}

}  // namespace

// Soft-deleted rows stay in the table, so the count has to filter them out.
Result<int64_t> Sqlite3Storage::GetDevicesCount() {
  return withConnection(false, [](Connection& connection) {
    return countRows(connection, "select count(*) as count from devices where is_deleted = false");
  });
}

// The list is all or nothing: one unreadable row or failed global value fails the whole call. No
// devices gives an empty list, not an error.
Result<std::vector<Device>> Sqlite3Storage::GetDevices(bool fillGlobalValues) {
  return withConnection(false, [&](Connection& connection) -> Result<std::vector<Device>> {
    std::vector<Device> devices;
    Error error = connection.query("select * from devices where is_deleted = false", {}, [&](const Row& row) {
      Device device;
      if (Error failed = readDeviceRow(row, device)) return failed;
      devices.push_back(std::move(device));
      return Error();
    });
    if (error) return error;
    // Filled after the row query has ended, so no second query runs inside the row callback.
    if (fillGlobalValues)
      for (auto& device : devices)
        if (Error failed = fillGlobals(connection, device)) return failed;
    return devices;
  });
}

// Works on a connection the caller already holds. A missing device row becomes
// ErrorDeviceNotFound, while ErrNoRows from fillGlobals is passed on unchanged, so a missing
// settings row is not mistaken for a missing device.
Result<Device> Sqlite3Storage::readDevice(Connection& connection, const std::string& id, bool fillGlobalValues) {
  Device device;
  Error error = connection.queryRow("select * from devices where id = ? and is_deleted = false", {id},
                                    [&](const Row& row) { return readDeviceRow(row, device); });
  if (errorIs(error, ErrNoRows())) return ErrorDeviceNotFound();
  if (error) return error;
  if (fillGlobalValues)
    if (Error failed = fillGlobals(connection, device)) return failed;
  return device;
}

Result<Device> Sqlite3Storage::GetDevice(const std::string& id, bool fillGlobalValues) {
  return withConnection(false, [&](Connection& connection) { return readDevice(connection, id, fillGlobalValues); });
}

// Returns the device with its own stored values; global settings are not laid over them. Having no
// default device is reported as ErrorDeviceNotFound.
Result<Device> Sqlite3Storage::GetDefaultDevice() {
  return withConnection(false, [](Connection& connection) -> Result<Device> {
    Device device;
    Error error = connection.queryRow("select * from devices where is_default = true and is_deleted = false", {},
                                      [&](const Row& row) { return readDeviceRow(row, device); });
    if (errorIs(error, ErrNoRows())) return ErrorDeviceNotFound();
    if (error) return error;
    return device;
  });
}

// Returns the id of the former default device, or an empty string if there was none. With A as
// default, choosing B clears A, marks B and returns "A"; choosing A again writes nothing and also
// returns "A".
Result<std::string> Sqlite3Storage::SetDefaultDevice(const std::string& id) {
  return withConnection(false, [&](Connection& connection) -> Result<std::string> {
    std::string previous;
    Error error = DoInTransaction(connection, [&](Connection& tx) -> Error {
      Error read = tx.queryRow("select id from devices where is_default = true and is_deleted = false", {},
                               [&](const Row& row) -> Error {
                                 auto value = row.text("id");
                                 if (!value) return value.error();
                                 previous = *value;
                                 return {};
                               });
      // No default device yet is a normal state: previous stays empty and the clearing step is
      // skipped.
      if (read && !errorIs(read, ErrNoRows())) return read;
      if (previous == id) return {};
      if (!previous.empty())
        if (auto cleared = tx.execute("update devices set is_default = false where id = ?", {previous}); !cleared)
          return cleared.error();
      auto marked = tx.execute("update devices set is_default = true where id = ?", {id});
      if (!marked) return marked.error();
      // No row marked means an unknown id. The error undoes the clearing above, so the former
      // default device keeps its flag.
      return *marked == 0 ? ErrorDeviceNotFound() : Error();
    });
    if (error) return error;
    return previous;
  });
}

// Asking for the state the device already has gives ErrorDeviceNotChanged and writes nothing. On
// success the device is read again after the transaction, with its own values rather than the
// global ones.
Result<Device> Sqlite3Storage::SetDeviceActivity(const std::string& id, bool active) {
  Error error = withConnection(false, [&](Connection& connection) {
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      Device device;
      Error read = tx.queryRow("select * from devices where id = ? and is_deleted = false", {id},
                               [&](const Row& row) { return readDeviceRow(row, device); });
      // Ends the transaction without an error; the GetDevice call at the end then reports
      // ErrorDeviceNotFound for the missing device.
      if (errorIs(read, ErrNoRows())) return {};
      if (read) return read;
      Logging::Logger().Println("Активация/деактивация устройства...");
      if (device.IsActive == active) return ErrorDeviceNotChanged();
      auto changed = tx.execute("update devices set is_active = ? where id = ?", {active, id});
      if (!changed) return changed.error();
      return *changed == 0 ? ErrorDeviceNotFound() : Error();
    });
  });
  if (error) return error;
  return GetDevice(id, false);
}

// A failed insert is reported as ErrorAddDeviceConflict whatever its cause, a repeated id
// included. The id of a soft-deleted device can be used again, because its row was renamed.
Error Sqlite3Storage::AddDevice(const Device& device) {
  return withConnection(false, [&](Connection& connection) {
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      // Columns and marks grow together: id and name plus the 19 settings make 21 of each, matched
      // by 21 bound values in the same order.
      std::string columns = "id, name";
      std::string marks = "?, ?";
      for (const char* column : deviceSettingColumns) {
        columns += std::string(", ") + column;
        marks += ", ?";
      }
      SqlValues values{device.ID, device.Name};
      for (auto& value : settingValues(device)) values.push_back(std::move(value));
      // A new device starts inactive, not default and unlocked,
      // whatever the record says.
      const std::string sql = "insert into devices (" + columns +
                              ", is_active, is_default, is_lock, lock_id) values (" + marks +
                              ", false, false, false, '')";
      auto inserted = tx.execute(sql, values);
      return inserted ? Error() : ErrorAddDeviceConflict();
    });
  });
}

// Finds the row by device.ID and rewrites the name and the settings. The flags and the lock in the
// passed record are ignored; the returned device shows the stored ones.
Result<Device> Sqlite3Storage::ChangeDevice(const Device& device) {
  Error error = withConnection(false, [&](Connection& connection) {
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      std::string assignments = "name = ?";
      for (const char* column : deviceSettingColumns) assignments += std::string(", ") + column + " = ?";
      SqlValues values{device.Name};
      for (auto& value : settingValues(device)) values.push_back(std::move(value));
      // The id goes last because its placeholder stands in the where clause, after the
      // assignments.
      values.push_back(device.ID);
      auto changed = tx.execute("update devices set " + assignments + " where id = ?", values);
      if (!changed) return changed.error();
      // SQLite counts a matched row even if its values stay the same, so zero means there is no
      // such row.
      return *changed == 0 ? ErrorDeviceNotFound() : Error();
    });
  });
  if (error) return error;
  return GetDevice(device.ID, false);
}

// Renames the row to the old id, an underscore and a random UUID, so deleting the same id again
// later does not collide with the earlier row.
Error Sqlite3Storage::DeleteDevice(const std::string& id) {
  return withConnection(false, [&](Connection& connection) {
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      const std::string newId = id + "_" + Plix10::Services::uuidV4();
      // Must come before the update: once the device has its new id, its block records point to
      // the old one until moveDeviceRows has run.
      if (Error error = deferForeignKeys(tx)) return error;
      auto moved = tx.execute(
          "update devices set is_deleted = true, is_default = false, is_active = false, id = ? "
          "where id = ? and is_deleted = false",
          {newId, id});
      if (!moved) return moved.error();
      if (*moved == 0) return ErrorDeviceNotFound();
      return moveDeviceRows(tx, id, newId);
    });
  });
}

// Soft-deletes the remaining devices with one shared suffix, so A and C become A_u and C_u for the
// same UUID u. Devices deleted earlier keep the ids they have.
Error Sqlite3Storage::DeleteDevices() {
  return withConnection(false, [&](Connection& connection) {
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      const std::string suffix = "_" + Plix10::Services::uuidV4();
      // The old ids are collected before the update, since afterwards the table holds the new ones
      // and the dependent rows could no longer be found.
      std::vector<std::string> ids;
      Error listed = tx.query("select id from devices where is_deleted = false", {}, [&](const Row& row) {
        auto value = row.text("id");
        if (!value) return value.error();
        ids.push_back(*value);
        return Error();
      });
      if (listed) return listed;
      if (Error error = deferForeignKeys(tx)) return error;
      auto marked = tx.execute(
          "update devices set is_deleted = true, is_default = false, is_active = false, id = id || ? "
          "where is_deleted = false",
          {suffix});
      if (!marked) return marked.error();
      // With no ids the list below would still hold one mark and no value for it.
      if (ids.empty()) return {};
      // Placeholders by count; the ids themselves are bound.
      std::string marks = "?";
      // The first mark is already there, so three ids add two more and give "?, ?, ?".
      for (size_t i = 1; i < ids.size(); ++i) marks += ", ?";
      // The suffix comes first because its placeholder stands in the set clause, before the list
      // of ids.
      SqlValues values{suffix};
      for (const auto& id : ids) values.push_back(id);
      for (const char* table : {"requests", "block_records"}) {
        auto moved = tx.execute(
            std::string("update ") + table + " set device_id = device_id || ? " + "where device_id in (" + marks + ")",
            values);
        if (!moved) return moved.error();
      }
      return {};
    });
  });
}

// Matches the id alone, so a soft-deleted device can be removed too, under its new id. The
// requests are deleted by a statement of their own; nothing here names the block records or
// results, whose removal is left to the database schema.
Error Sqlite3Storage::DeleteDevicePermanently(const std::string& id) {
  return withConnection(false, [&](Connection& connection) {
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      auto deleted = tx.execute("delete from devices where id = ?", {id});
      if (!deleted) return deleted.error();
      if (*deleted == 0) return ErrorDeviceNotFound();
      auto requests = tx.execute("delete from requests where device_id = ?", {id});
      return requests ? Error() : requests.error();
    });
  });
}

}  // namespace Korvel::Storage
