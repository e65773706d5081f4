/*
 * Keeps the web server's users, the address each last connected from, and the device locks. Reads
 * fill a local value from a row callback and return it or the error, while writes go through a
 * transaction or the one-row update helper. Deleted users stay in the table under another name, so
 * counting and listing filter on the deletion flag, whereas lookup by name relies on the renaming.
 * Times are written as local wall-clock text, which the readers turn back into time values.
 */
#include "korvel/pkg/storage/row_fields.h"
#include "korvel/pkg/storage/sqlite3_storage.h"
#include "korvel/pkg/storage/storage_errors.h"
#include "korvel/pkg/storage/write_helpers.h"
#include "services/platform/random.h"

namespace Korvel::Storage {
namespace {

using Plix10::Services::errorIs;

Result<int64_t> countLiveUsers(Connection& connection) {
  return countRows(connection, "select count(*) as count from users where is_deleted = false");
}

}  // namespace

// Authentication counts as enabled once one user is live, so deleting the last user turns it off
// again.
Result<bool> Sqlite3Storage::AuthEnabled() {
  return withConnection(true, [](Connection& connection) -> Result<bool> {
    auto count = countLiveUsers(connection);
    if (!count) return count.error();
    return *count > 0;
  });
}

Result<int64_t> Sqlite3Storage::GetUsersCount() {
  return withConnection(true, [](Connection& connection) { return countLiveUsers(connection); });
}

Error Sqlite3Storage::AddUser(const User& user) {
  // A name that exists already only gets the new hash: the row keeps when
  // it was added and whether it is deleted.
  return withConnection(true, [&](Connection& connection) {
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      // The conflict clause makes this an insert or a password change in one statement, so no
      // separate lookup is needed before it.
      auto added = tx.execute(
          "insert into users (name, pwd, added_at) values (?, ?, datetime('now', 'localtime')) "
          "on conflict (name) do update set pwd = excluded.pwd",
          {user.Name, user.PasswordHash});
      return added ? Error() : added.error();
    });
  });
}

// The query has no deletion condition: a deleted user's old name finds nothing because DeleteUser
// renamed the row. Case matters, so "Admin" does not find "admin". Only the name and hash are
// filled in.
Result<User> Sqlite3Storage::HasUser(const std::string& name) {
  return withConnection(true, [&](Connection& connection) -> Result<User> {
    User user;
    Error error = connection.queryRow("select name, pwd from users where name = ?", {name}, [&](const Row& row) {
      RowFields in(row);
      user.Name = in.text("name");
      user.PasswordHash = in.text("pwd");
      return in.error();
    });
    // Only a missing row becomes the user error; other database errors pass through unchanged.
    if (errorIs(error, ErrNoRows())) return ErrorUserNotFound();
    if (error) return error;
    return user;
  });
}

Result<std::vector<User>> Sqlite3Storage::GetUsers() {
  return withConnection(true, [](Connection& connection) -> Result<std::vector<User>> {
    std::vector<User> users;
    Error error = connection.query("select * from users where is_deleted = false", {}, [&](const Row& row) {
      RowFields in(row);
      User user;
      user.Name = in.text("name");
      user.PasswordHash = in.text("pwd");
      // The stored digits are kept with UTC attached: 14:05:09 stays 14:05:09+00:00 in any zone. A
      // user who never connected has an empty connected_at, which reads as the earliest time.
      user.AddedAt = in.time("added_at");
      user.ConnectedAt = in.time("connected_at");
      user.ActiveIP = in.text("active_IP");
      users.push_back(std::move(user));
      return in.error();
    });
    if (error) return error;
    return users;
  });
}

Error Sqlite3Storage::DeleteUser(const std::string& name) {
  // The row stays under a new name, which frees the old one.
  return withConnection(true, [&](Connection& connection) {
    return DoInTransaction(connection, [&](Connection& tx) -> Error {
      // "admin" becomes "admin_" followed by a fresh UUID, so deleting a later "admin" does not
      // collide with this row. A name with no live row matches nothing and still returns success.
      auto deleted = tx.execute("update users set is_deleted = true, name = ? where name = ? and is_deleted = false",
                                {name + "_" + Plix10::Services::uuidV4(), name});
      return deleted ? Error() : deleted.error();
    });
  });
}

// Deleted users take part, as there is no deletion condition. When users exist but none has
// connected, the result is an empty address with the earliest time; only an empty table gives
// ErrorUserNotFound.
Result<LastIP> Sqlite3Storage::GetLastIP() {
  return withConnection(true, [](Connection& connection) -> Result<LastIP> {
    LastIP last;
    // Compared as stored text: users never seen (the empty text) last.
    Error error = connection.queryRow("select active_IP, connected_at from users order by connected_at desc limit 1",
                                      {}, [&](const Row& row) {
                                        RowFields in(row);
                                        last.address = in.text("active_IP");
                                        // The stored text is local time, so the current zone is
                                        // attached without shifting the digits: 10:00:00 in a
                                        // UTC+3 zone becomes 10:00:00+03:00.
                                        last.time = Common::setCurrentLocal(in.time("connected_at"));
                                        return in.error();
                                      });
    if (errorIs(error, ErrNoRows())) return ErrorUserNotFound();
    if (error) return error;
    return last;
  });
}

// Address and time change together, because GetLastIP picks the address by its time. An unknown
// name gives ErrorRequestNotFound, not the user error.
Error Sqlite3Storage::UpdateIP(const std::string& name, const std::string& address) {
  return withConnection(true, [&](Connection& connection) {
    return changeOne(connection,
                     "update users set active_IP = ?, connected_at = datetime('now', 'localtime') where name = ?",
                     {address, name}, ErrorRequestNotFound());
  });
}

// An unknown device gives the database's no-row error here, while the two lock writers below
// return ErrorRequestNotFound. After an unlock the id is the empty text.
Result<std::string> Sqlite3Storage::GetLockId(const std::string& deviceId) {
  return withConnection(true, [&](Connection& connection) -> Result<std::string> {
    std::string lockId;
    Error error = connection.queryRow("select lock_id from devices where id = ?", {deviceId}, [&](const Row& row) {
      RowFields in(row);
      lockId = in.text("lock_id");
      return in.error();
    });
    if (error) return error;
    return lockId;
  });
}

// Flag, id and time are set in one statement so that they cannot disagree. An earlier lock is not
// looked at but overwritten.
Error Sqlite3Storage::SetLockId(const std::string& deviceId, const std::string& lockUuid) {
  return withConnection(true, [&](Connection& connection) {
    return changeOne(connection,
                     "update devices set is_lock = true, lock_id = ?, lock_datetime = datetime('now', 'localtime') "
                     "where id = ?",
                     {lockUuid, deviceId}, ErrorRequestNotFound());
  });
}

// The lock time is left as it was, so GetLockTime still reports the last lock after an unlock.
Error Sqlite3Storage::ResetLockId(const std::string& deviceId) {
  return withConnection(true, [&](Connection& connection) {
    return changeOne(connection, "update devices set is_lock = false, lock_id = '' where id = ?", {deviceId},
                     ErrorRequestNotFound());
  });
}

TimeWithError Sqlite3Storage::GetLockTime(const std::string& deviceId) {
  Result<TimeValue> time = withConnection(true, [&](Connection& connection) -> Result<TimeValue> {
    TimeValue lockTime;
    Error error =
        connection.queryRow("select lock_datetime from devices where id = ?", {deviceId}, [&](const Row& row) {
          RowFields in(row);
          lockTime = Common::setCurrentLocal(in.time("lock_datetime"));
          return in.error();
        });
    if (error) return error;
    return lockTime;
  });
  // Callers must look at the error before trusting the time, since a failure yields the clock's
  // current local time. A device that was never locked also ends here, as its stored time cannot
  // be read.
  if (!time) return {Common::localTime(clock_->now()), time.error()};
  return {*time, {}};
}

}  // namespace Korvel::Storage
