#include "services/platform/sqlite/sqlite_statement.h"

#include <memory>
#include <type_traits>

#include <sqlite3.h>

#include "services/platform/sqlite/sqlite_error.h"

namespace Plix10::Services::Sqlite {

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::keep(int code) {
  if (code != SQLITE_OK && !error_) error_ = std::make_shared<SqliteError>(code, sqlite3_errmsg(db_));
  return *this;
}

Statement& Statement::bind(int index, int64_t value) { return keep(sqlite3_bind_int64(statement_, index, value)); }

Statement& Statement::bind(int index, const std::string& value) {
  return keep(sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
}

Statement& Statement::bind(int index, std::nullopt_t) { return keep(sqlite3_bind_null(statement_, index)); }

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, *value) : bind(index, std::nullopt);
}

Statement& Statement::bindValue(int index, const Value& value) {
  return std::visit(
      [&](const auto& v) -> Statement& {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return bind(index, std::nullopt);
        else if constexpr (std::is_same_v<T, double>)
          return keep(sqlite3_bind_double(statement_, index, v));
        else if constexpr (std::is_same_v<T, bool>)
          return bind(index, int64_t{v ? 1 : 0});
        else
          return bind(index, v);
      },
      value);
}

int Statement::parameterCount() const { return sqlite3_bind_parameter_count(statement_); }

bool Statement::step() {
  if (error_) return false;
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code != SQLITE_DONE) error_ = std::make_shared<SqliteError>(code, sqlite3_errmsg(db_));
  return false;
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

int Statement::columnCount() const { return sqlite3_column_count(statement_); }

std::string Statement::columnName(int column) const {
  const char* name = sqlite3_column_name(statement_, column);
  return name ? name : "";
}

ColumnType Statement::type(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
      return ColumnType::Integer;
    case SQLITE_FLOAT:
      return ColumnType::Float;
    case SQLITE_BLOB:
      return ColumnType::Blob;
    case SQLITE_NULL:
      return ColumnType::Null;
    default:
      return ColumnType::Text;
  }
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string Statement::text(int column) const {
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement_, column))) : std::string();
}

}  // namespace Plix10::Services::Sqlite
