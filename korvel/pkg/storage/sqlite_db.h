// The storage's queries over the services' SQLite layer: statements with
// bound values only (no value is ever joined into SQL text), rows read by
// column name with the checks and texts of Go's database/sql.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/platform/error.h"
#include "services/platform/sqlite/sqlite_connection.h"
#include "services/platform/sqlite/sqlite_error.h"

namespace Korvel::Storage {

using Plix10::Services::Error;
using Plix10::Services::Result;

// A failure reported by SQLite: its result code and message.
using Plix10::Services::Sqlite::SqliteError;

// A query for one row found none: "sql: no rows in result set".
Error ErrNoRows();

// A value bound to a statement's parameter; monostate is NULL.
using SqlValue = Plix10::Services::Sqlite::Value;
using SqlValues = std::vector<SqlValue>;

// One row of a result, its columns found by name.
class Row {
 public:
  Row(const Plix10::Services::Sqlite::Statement& statement, const std::unordered_map<std::string, int>& columns)
      : statement_(statement), columns_(columns) {}
  bool isNull(std::string_view column) const;
  bool has(std::string_view column) const { return columns_.count(std::string(column)) != 0; }
  // The stored value with its SQLite type, to hand on unchanged.
  Result<SqlValue> value(std::string_view column) const;
  // NULL, or a column that is missing, fails the read: a reader never
  // takes "nothing" for an empty text or a zero.
  Result<std::string> text(std::string_view column) const;
  Result<int64_t> integer(std::string_view column) const;
  Result<bool> boolean(std::string_view column) const;
  // The text as it is stored, or nullopt for NULL.
  Result<std::optional<std::string>> optionalText(std::string_view column) const;
  // Columns by position, for readers that do not know the names.
  int columnCount() const;
  std::optional<std::string> textAt(int index) const;

 private:
  Result<int> index(std::string_view column) const;
  const Plix10::Services::Sqlite::Statement& statement_;
  const std::unordered_map<std::string, int>& columns_;
};

class Connection {
 public:
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the file (created when missing, owner-only) with the pragmas
  // given; statements wait up to 5 s for a lock that another connection
  // holds.
  static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& file, const std::string& pragmas = {});

  // A script of statements without values (schema, pragmas, vacuum).
  Error script(const std::string& sql);
  // One statement; the number of rows it changed.
  Result<int64_t> execute(const std::string& sql, const SqlValues& values = {});
  // Every row of a query, handed to the reader in order; the reader's
  // error ends the query.
  Error query(const std::string& sql, const SqlValues& values, const std::function<Error(const Row&)>& reader);
  // The first row of a query; ErrNoRows() when there is none.
  Error queryRow(const std::string& sql, const SqlValues& values, const std::function<Error(const Row&)>& reader);
  int64_t lastInsertId() const { return db_->lastInsertId(); }

  Plix10::Services::Sqlite::Connection& sqlite() { return *db_; }

 private:
  explicit Connection(std::unique_ptr<Plix10::Services::Sqlite::Connection> db) : db_(std::move(db)) {}
  std::unique_ptr<Plix10::Services::Sqlite::Connection> db_;
};

}  // namespace Korvel::Storage
