#include "services/platform/sqlite/sqlite_connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include "services/platform/sqlite/sqlite_error.h"

namespace Plix10::Services::Sqlite {
namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;

}  // namespace

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& file, const OpenOptions& options) {
  if (options.ownerOnly) {
    // The journal takes its mode from the file, so it is owner-only too.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  sqlite3* db = nullptr;
  const int code =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close_v2(db);
    return Error(std::make_shared<SqliteError>(code, std::move(message)));
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
  sqlite3_extended_result_codes(db, options.extendedResultCodes ? 1 : 0);
  std::unique_ptr<Connection> connection(new Connection(db));
  if (!options.pragmas.empty())
    if (Error error = connection->exec(options.pragmas)) return error;
  return connection;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

Error Connection::exec(const std::string& sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (code == SQLITE_OK) return {};
  std::string text = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  return std::make_shared<SqliteError>(code, std::move(text));
}

Result<std::unique_ptr<Statement>> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (code != SQLITE_OK) {
    sqlite3_finalize(statement);
    return Error(std::make_shared<SqliteError>(code, sqlite3_errmsg(db_)));
  }
  return std::unique_ptr<Statement>(new Statement(db_, statement));
}

int64_t Connection::changes() const { return sqlite3_changes64(db_); }

int64_t Connection::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

}  // namespace Plix10::Services::Sqlite
