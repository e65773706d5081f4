/*
 * Opens SQLite databases and runs SQL on them, with failures to open, prepare or run handed back
 * as Error values. A Connection owns the database handle; prepare() gives out Statements that own
 * their compiled SQL and borrow that handle for error texts. A Statement is bound, stepped until
 * false, then asked for error(), since false means either done or failed.
 */
#include "trevo/pkg/storage/sqlite_connection.h"

#include <sqlite3.h>

namespace Trevo::Storage {
using Plix10::Services::Error;
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {
constexpr int kBusyTimeoutMs = 5000;
}

Result<std::unique_ptr<Connection>> Connection::open(const std::string& path) {
  sqlite3* db = nullptr;
  // NOMUTEX leaves out SQLite's per-connection lock, so one Connection must not be used by two
  // threads at once.
  const int code =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    // A failed open can still leave a handle that has to be closed; its message is copied first
    // because closing frees it.
    const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close(db);
    return newError(text);
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Connection>(new Connection(db));
}

// The v2 close is deferred while statements are unfinalized, so a Statement may still be destroyed
// after its Connection.
Connection::~Connection() { sqlite3_close_v2(db_); }

Error Connection::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return nullptr;
  const std::string text = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return newError(text);
}

Result<std::unique_ptr<Statement>> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
    return lastError();
  return std::unique_ptr<Statement>(new Statement(db_, statement));
}

int64_t Connection::changes() const { return sqlite3_changes64(db_); }

Error Connection::lastError() const { return newError(sqlite3_errmsg(db_)); }

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

Statement& Statement::bind(int index, const std::string& value) {
  sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
  sqlite3_bind_null(statement_, index);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

bool Statement::step() {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  // The first error is kept and reset() does not clear it, so a loop may check error() after
  // several steps.
  if (code != SQLITE_DONE && !error_) error_ = newError(sqlite3_errmsg(db_));
  return false;
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::text(int column) const {
  // A NULL column gives a null pointer and becomes an empty string; isNull() tells the two apart.
  // The byte count keeps embedded zero characters.
  const auto* bytes = sqlite3_column_text(statement_, column);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), sqlite3_column_bytes(statement_, column))
               : std::string();
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

}  // namespace Trevo::Storage
