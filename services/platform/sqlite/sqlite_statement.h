// A prepared statement: values only ever bound to its parameters (never
// joined into the SQL text), rows read column by column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "services/platform/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace Plix10::Services::Sqlite {

// A value of any type SQLite stores; monostate is NULL, a bool is 1 or 0.
using Value = std::variant<std::monostate, int64_t, double, std::string, bool>;

enum class ColumnType { Integer, Float, Text, Blob, Null };

class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1. A failed binding is kept in error(), and the
  // statement then does not run.
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, const std::string& value);
  Statement& bind(int index, std::nullopt_t);
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bindValue(int index, const Value& value);
  int parameterCount() const;

  // A row is ready: true; done: false, and a failure is kept in error()
  // (the first one, until the statement goes).
  bool step();
  const Error& error() const { return error_; }
  // Ready to run again, its parameters unbound.
  void reset();

  // Columns count from 0.
  int columnCount() const;
  std::string columnName(int column) const;
  ColumnType type(int column) const;
  bool isNull(int column) const { return type(column) == ColumnType::Null; }
  int64_t integer(int column) const;
  double real(int column) const;
  // The column as text ("" for NULL).
  std::string text(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  Statement& keep(int code);

  sqlite3* db_;
  sqlite3_stmt* statement_;
  Error error_;
};

}  // namespace Plix10::Services::Sqlite
