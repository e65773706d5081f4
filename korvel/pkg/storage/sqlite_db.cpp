#include "korvel/pkg/storage/sqlite_db.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <charconv>

namespace Korvel::Storage {
namespace {

using Plix10::Services::newError;

// How long a statement waits for a lock that another connection or
// process holds before it fails as busy.
constexpr int busyTimeoutMilliseconds = 5000;

// A prepared statement, finalized when it goes.
class Statement {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt** out() { return &statement_; }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

int bindOne(sqlite3_stmt* statement, int index, const SqlValue& value) {
  return std::visit(
      [&](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return sqlite3_bind_null(statement, index);
        else if constexpr (std::is_same_v<T, int64_t>)
          return sqlite3_bind_int64(statement, index, v);
        else if constexpr (std::is_same_v<T, double>)
          return sqlite3_bind_double(statement, index, v);
        else if constexpr (std::is_same_v<T, bool>)
          return sqlite3_bind_int(statement, index, v ? 1 : 0);
        else
          return sqlite3_bind_text(statement, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      },
      value);
}

std::string columnText(sqlite3_stmt* statement, int index) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  const int size = sqlite3_column_bytes(statement, index);
  return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

Error nullColumn(std::string_view column, const char* kind) {
  return newError("sql: Scan error on column \"" + std::string(column) + "\": converting NULL to " + kind +
                  " is unsupported");
}

}  // namespace

Error ErrNoRows() {
  static const Error error = newError("sql: no rows in result set");
  return error;
}

Result<int> Row::index(std::string_view column) const {
  auto found = columns_.find(std::string(column));
  if (found == columns_.end()) return newError("sql: no column \"" + std::string(column) + "\" in the result");
  return found->second;
}

bool Row::isNull(std::string_view column) const {
  auto at = index(column);
  return !at || sqlite3_column_type(statement_, *at) == SQLITE_NULL;
}

Result<std::string> Row::text(std::string_view column) const {
  auto at = index(column);
  if (!at) return at.error();
  if (sqlite3_column_type(statement_, *at) == SQLITE_NULL) return nullColumn(column, "string");
  return columnText(statement_, *at);
}

Result<std::optional<std::string>> Row::optionalText(std::string_view column) const {
  auto at = index(column);
  if (!at) return at.error();
  if (sqlite3_column_type(statement_, *at) == SQLITE_NULL) return std::optional<std::string>();
  return std::optional<std::string>(columnText(statement_, *at));
}

Result<SqlValue> Row::value(std::string_view column) const {
  auto at = index(column);
  if (!at) return at.error();
  SqlValue stored;
  switch (sqlite3_column_type(statement_, *at)) {
    case SQLITE_NULL:
      break;
    case SQLITE_INTEGER:
      stored.emplace<int64_t>(sqlite3_column_int64(statement_, *at));
      break;
    case SQLITE_FLOAT:
      stored.emplace<double>(sqlite3_column_double(statement_, *at));
      break;
    default:
      stored.emplace<std::string>(columnText(statement_, *at));
      break;
  }
  return stored;
}

int Row::columnCount() const { return sqlite3_column_count(statement_); }

std::optional<std::string> Row::textAt(int index) const {
  if (sqlite3_column_type(statement_, index) == SQLITE_NULL) return std::nullopt;
  return columnText(statement_, index);
}

Result<int64_t> Row::integer(std::string_view column) const {
  auto at = index(column);
  if (!at) return at.error();
  switch (sqlite3_column_type(statement_, *at)) {
    case SQLITE_NULL:
      return nullColumn(column, "int64");
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(statement_, *at));
    default: {
      // A stored text must be a whole decimal number, nothing more.
      const std::string text = columnText(statement_, *at);
      int64_t value = 0;
      const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (fault != std::errc() || end != text.data() + text.size() || text.empty())
        return newError("sql: Scan error on column \"" + std::string(column) + "\": converting \"" + text +
                        "\" to int64 is unsupported");
      return value;
    }
  }
}

Result<bool> Row::boolean(std::string_view column) const {
  auto at = index(column);
  if (!at) return at.error();
  switch (sqlite3_column_type(statement_, *at)) {
    case SQLITE_NULL:
      return nullColumn(column, "bool");
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement_, *at) != 0;
    default: {
      const std::string text = columnText(statement_, *at);
      if (text == "1" || text == "true" || text == "TRUE" || text == "True" || text == "t") return true;
      if (text == "0" || text == "false" || text == "FALSE" || text == "False" || text == "f") return false;
      return newError("sql: Scan error on column \"" + std::string(column) + "\": converting \"" + text +
                      "\" to bool is unsupported");
    }
  }
}

Connection::~Connection() { sqlite3_close_v2(db_); }

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& file) {
  // SQLite would create a missing file readable by everyone; the file
  // holds the registers' passwords, so it starts owner-only, and its
  // journal takes the same mode from it.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  sqlite3* db = nullptr;
  const int code =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    sqlite3_close_v2(db);
    return Error(std::make_shared<SqliteError>(code, message));
  }
  sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
  sqlite3_extended_result_codes(db, 0);
  return std::unique_ptr<Connection>(new Connection(db));
}

Error Connection::lastError(int code) const { return std::make_shared<SqliteError>(code, sqlite3_errmsg(db_)); }

Error Connection::script(const std::string& sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (code == SQLITE_OK) return {};
  std::string text = message ? message : sqlite3_errstr(code);
  sqlite3_free(message);
  return std::make_shared<SqliteError>(code, text);
}

namespace {

// Prepares and binds; the statement is left in out.
Error prepare(sqlite3* db, const std::string& sql, const SqlValues& values, Statement& out) {
  int code = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), out.out(), nullptr);
  if (code != SQLITE_OK) return std::make_shared<SqliteError>(code, sqlite3_errmsg(db));
  if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(out.get()))
    return newError("sql: expected " + std::to_string(sqlite3_bind_parameter_count(out.get())) + " arguments, got " +
                    std::to_string(values.size()));
  for (size_t i = 0; i < values.size(); ++i) {
    code = bindOne(out.get(), static_cast<int>(i) + 1, values[i]);
    if (code != SQLITE_OK) return std::make_shared<SqliteError>(code, sqlite3_errmsg(db));
  }
  return {};
}

}  // namespace

Result<int64_t> Connection::execute(const std::string& sql, const SqlValues& values) {
  Statement statement;
  if (Error error = prepare(db_, sql, values, statement)) return error;
  int code;
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (code != SQLITE_DONE) return lastError(code);
  return static_cast<int64_t>(sqlite3_changes(db_));
}

Error Connection::query(const std::string& sql, const SqlValues& values,
                        const std::function<Error(const Row&)>& reader) {
  Statement statement;
  if (Error error = prepare(db_, sql, values, statement)) return error;
  std::unordered_map<std::string, int> columns;
  for (int i = 0; i < sqlite3_column_count(statement.get()); ++i)
    columns.emplace(sqlite3_column_name(statement.get(), i), i);
  int code;
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
    if (Error error = reader(Row(statement.get(), columns))) return error;
  }
  if (code != SQLITE_DONE) return lastError(code);
  return {};
}

Error Connection::queryRow(const std::string& sql, const SqlValues& values,
                           const std::function<Error(const Row&)>& reader) {
  bool found = false;
  Error error = query(sql, values, [&](const Row& row) -> Error {
    if (found) return {};
    found = true;
    return reader(row);
  });
  if (error) return error;
  return found ? Error() : ErrNoRows();
}

int64_t Connection::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

}  // namespace Korvel::Storage
