// A thin layer over SQLite: one connection, statements with bound values
// only (no value is ever joined into SQL text), rows read by column name,
// and SQLite's failures as errors of the services' idiom.
#pragma once

#include "services/platform/error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Korvel::Storage {

using Plix10::Services::Error;
using Plix10::Services::Result;

// A failure reported by SQLite: its result code and message.
class SqliteError : public Plix10::Services::ErrorValue {
 public:
  SqliteError(int code, std::string message) : code_(code), message_(std::move(message)) {}
  std::string text() const override { return message_; }
  int code() const { return code_; }

 private:
  int code_;
  std::string message_;
};

// A query for one row found none: "sql: no rows in result set".
Error ErrNoRows();

// A value bound to a statement's parameter; monostate is NULL.
using SqlValue = std::variant<std::monostate, int64_t, double, std::string, bool>;
using SqlValues = std::vector<SqlValue>;

// One row of a result, its columns found by name.
class Row {
 public:
  Row(sqlite3_stmt* statement, const std::unordered_map<std::string, int>& columns)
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
  sqlite3_stmt* statement_;
  const std::unordered_map<std::string, int>& columns_;
};

class Connection {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the file (created when missing, owner-only) and waits up to
  // busyTimeout for a lock that another connection holds.
  static Result<std::unique_ptr<Connection>> open(const std::filesystem::path& file);

  // A script of statements without values (schema, pragmas, vacuum).
  Error script(const std::string& sql);
  // One statement; the number of rows it changed.
  Result<int64_t> execute(const std::string& sql, const SqlValues& values = {});
  // Every row of a query, handed to the reader in order; the reader's
  // error ends the query.
  Error query(const std::string& sql, const SqlValues& values, const std::function<Error(const Row&)>& reader);
  // The first row of a query; ErrNoRows() when there is none.
  Error queryRow(const std::string& sql, const SqlValues& values, const std::function<Error(const Row&)>& reader);
  int64_t lastInsertId() const;

  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  Error lastError(int code) const;
  sqlite3* db_;
};

}  // namespace Korvel::Storage
