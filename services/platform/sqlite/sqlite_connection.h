// One connection to an SQLite file. Every connection waits up to 5 s for a
// lock that another connection or process holds before a statement fails
// as busy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "services/platform/error.h"
#include "services/platform/sqlite/sqlite_statement.h"

struct sqlite3;

namespace Plix10::Services::Sqlite {

struct OpenOptions {
  // Statements run once the file is open ("pragma foreign_keys = ON; ...");
  // their failure fails the opening.
  std::string pragmas;
  // A missing file is created readable and writable by its owner only
  // (SQLite would create it readable by everyone).
  bool ownerOnly = false;
  // Errors carry SQLite's extended result codes, not only the primary ones.
  bool extendedResultCodes = false;
};

class Connection {
 public:
  // The file is created when missing. Errors are SqliteError values.
  static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& file, const OpenOptions& options = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs statements without values (schema, pragmas, transactions).
  Error exec(const std::string& sql);
  Result<std::unique_ptr<Statement>> prepare(std::string_view sql);
  // Rows changed by the last statement that changed rows.
  int64_t changes() const;
  int64_t lastInsertId() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

}  // namespace Plix10::Services::Sqlite
