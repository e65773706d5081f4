#include "korvel/pkg/storage/sqlite3_storage.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "korvel/pkg/storage/schema.h"
#include "services/platform/sqlite/sqlite_transaction.h"

namespace Korvel::Storage {
namespace {

// Foreign keys on, every commit on the disk, a journal that is emptied
// rather than deleted, and a quick check whose report nobody reads: a
// damaged file that SQLite cannot even check fails the opening.
constexpr const char* connectionPragmas =
    "pragma foreign_keys = ON; pragma synchronous = EXTRA; pragma journal_mode = TRUNCATE; pragma quick_check; ";

}  // namespace

Error DoInTransaction(Connection& connection, const InTransaction& body) {
  Plix10::Services::Sqlite::Transaction transaction(connection.sqlite());
  if (Error error = transaction.begin()) return error;
  if (Error error = body(connection)) {
    if (Error rollback = transaction.rollback()) return rollback;
    return error;
  }
  return transaction.commit();
}

Error MkdirAllSilent(const std::filesystem::path& path, mode_t permissions) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return {};
  std::filesystem::path built;
  for (const auto& part : path) {
    built /= part;
    if (std::filesystem::is_directory(built, error)) continue;
    if (::mkdir(built.c_str(), permissions) != 0 && !std::filesystem::is_directory(built, error))
      return Plix10::Services::newError("mkdir " + built.string() + ": " + std::strerror(errno));
  }
  return {};
}

Error createSchema(Connection& connection) { return connection.script(schema); }

Sqlite3Storage::Sqlite3Storage(std::filesystem::path dbName, std::shared_ptr<Plix10::Services::TimeSource> clock)
    : dbName_(std::move(dbName)), clock_(std::move(clock)) {}

Result<std::unique_ptr<Connection>> Sqlite3Storage::open() const {
  // The file holds the registers' passwords in clear (they are sent to
  // the register): readable and writable by its owner only, also when an
  // older installation made it wider.
  struct stat info {};
  if (::stat(dbName_.c_str(), &info) == 0 && (info.st_mode & 077) != 0) ::chmod(dbName_.c_str(), info.st_mode & 0700);
  return Connection::open(dbName_, connectionPragmas);
}

}  // namespace Korvel::Storage
