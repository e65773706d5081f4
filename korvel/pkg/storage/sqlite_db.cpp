/*
 * Turns SQLite statements into checked reads by column name and into errors returned as values. A
 * query prepares its statement, binds the values, maps column names to positions once, and then
 * lends the reader a Row for each step. The typed reads of Row resolve the name first, then look
 * at the stored type, because SQLite lets a cell hold another type than its column declares.
 * Stepping reports only whether a row came, so the statement's error is read after each loop to
 * tell the end of the rows from a failure.
 */
#include "korvel/pkg/storage/sqlite_db.h"

#include <charconv>

namespace Korvel::Storage {
namespace {

using Plix10::Services::newError;
using Plix10::Services::Sqlite::ColumnType;
using Plix10::Services::Sqlite::Statement;

Error nullColumn(std::string_view column, const char* kind) {
  return newError("sql: Scan error on column \"" + std::string(column) + "\": converting NULL to " + kind +
                  " is unsupported");
}

}  // namespace

// The error is built at the first call, and each caller receives a copy of it.
Error ErrNoRows() {
  static const Error error = newError("sql: no rows in result set");
  return error;
}

Result<int> Row::index(std::string_view column) const {
  // The map is keyed by std::string without a transparent hash, so the view has to be copied for
  // the lookup.
  auto found = columns_.find(std::string(column));
  if (found == columns_.end()) return newError("sql: no column \"" + std::string(column) + "\" in the result");
  return found->second;
}

// A column that is not in the result counts as NULL here; has() tells the two apart.
bool Row::isNull(std::string_view column) const {
  auto at = index(column);
  return !at || statement_.isNull(*at);
}

Result<std::string> Row::text(std::string_view column) const {
  auto at = index(column);
  if (!at) return at.error();
  if (statement_.isNull(*at)) return nullColumn(column, "string");
  return statement_.text(*at);
}

// There are three outcomes: a failure for a missing column, a success holding nullopt for NULL,
// and a success holding the text. Callers must test the result before the optional inside it.
Result<std::optional<std::string>> Row::optionalText(std::string_view column) const {
  auto at = index(column);
  if (!at) return at.error();
  if (statement_.isNull(*at)) return std::optional<std::string>();
  return std::optional<std::string>(statement_.text(*at));
}

Result<SqlValue> Row::value(std::string_view column) const {
  auto at = index(column);
  if (!at) return at.error();
  SqlValue stored;
  switch (statement_.type(*at)) {
    case ColumnType::Null:
      // NULL leaves the fresh value as it was constructed.
      break;
    case ColumnType::Integer:
      stored.emplace<int64_t>(statement_.integer(*at));
      break;
    case ColumnType::Float:
      stored.emplace<double>(statement_.real(*at));
      break;
    case ColumnType::Text:
    case ColumnType::Blob:
      stored.emplace<std::string>(statement_.text(*at));
      break;
  }
  return stored;
}

int Row::columnCount() const { return statement_.columnCount(); }

// The position starts at 0 and is not checked here, so the caller must keep it below
// columnCount().
std::optional<std::string> Row::textAt(int index) const {
  if (statement_.isNull(index)) return std::nullopt;
  return statement_.text(index);
}

Result<int64_t> Row::integer(std::string_view column) const {
  auto at = index(column);
  if (!at) return at.error();
  switch (statement_.type(*at)) {
    case ColumnType::Null:
      return nullColumn(column, "int64");
    case ColumnType::Integer:
      return statement_.integer(*at);
    // Real and blob values land here along with text, and are judged by their text form.
    default: {
      // A stored text must be a whole decimal number, nothing more.
      const std::string text = statement_.text(*at);
      int64_t value = 0;
      // from_chars skips no spaces and accepts no plus sign, and it reports a number too large for
      // int64_t as a fault. It stops quietly at the first foreign character, so the end must be
      // compared too: "42" gives 42, while "42x" stops before the x and is refused.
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
  switch (statement_.type(*at)) {
    case ColumnType::Null:
      return nullColumn(column, "bool");
    case ColumnType::Integer:
    case ColumnType::Float:
      // Reading both kinds as a real keeps fractions: 0.5 is true, where an integer read would cut
      // it to 0. Any other non-zero number, such as 2, is true as well.
      return statement_.real(*at) != 0;
    default: {
      const std::string text = statement_.text(*at);
      // Only these exact spellings count; a text such as "yes" or an empty one is an error and not
      // false.
      if (text == "1" || text == "true" || text == "TRUE" || text == "True" || text == "t") return true;
      if (text == "0" || text == "false" || text == "FALSE" || text == "False" || text == "f") return false;
      return newError("sql: Scan error on column \"" + std::string(column) + "\": converting \"" + text +
                      "\" to bool is unsupported");
    }
  }
}

Result<std::unique_ptr<Connection>> Connection::open(const std::filesystem::path& file, const std::string& pragmas) {
  // SQLite would create a missing file readable by everyone; the file
  // holds the registers' passwords, so it starts owner-only.
  Plix10::Services::Sqlite::OpenOptions options;
  options.pragmas = pragmas;
  options.ownerOnly = true;
  auto db = Plix10::Services::Sqlite::Connection::open(file, options);
  if (!db) return db.error();
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<Connection>(new Connection(std::move(*db)));
}

Error Connection::script(const std::string& sql) { return db_->exec(sql); }

namespace {

// Prepares and binds every value, as many as the statement's parameters.
Result<std::unique_ptr<Statement>> prepare(Plix10::Services::Sqlite::Connection& db, const std::string& sql,
                                           const SqlValues& values) {
  auto statement = db.prepare(sql);
  if (!statement) return statement.error();
  const int expected = (*statement)->parameterCount();
  // SQLite treats a parameter that was never bound as NULL, so without this check a forgotten
  // value would go unnoticed into the statement.
  if (static_cast<int>(values.size()) != expected)
    return newError("sql: expected " + std::to_string(expected) + " arguments, got " + std::to_string(values.size()));
  // SQLite numbers parameters from 1, the vector from 0. The loop does not look at single
  // bindings; the statement's error is read once after it.
  for (size_t i = 0; i < values.size(); ++i) (*statement)->bindValue(static_cast<int>(i) + 1, values[i]);
  if (Error error = (*statement)->error()) return error;
  return statement;
}

}  // namespace

Result<int64_t> Connection::execute(const std::string& sql, const SqlValues& values) {
  auto statement = prepare(*db_, sql, values);
  if (!statement) return statement.error();
  // Runs the statement to its end and discards any rows it returns.
  while ((*statement)->step()) {
  }
  if (Error error = (*statement)->error()) return error;
  return db_->changes();
}

Error Connection::query(const std::string& sql, const SqlValues& values,
                        const std::function<Error(const Row&)>& reader) {
  auto statement = prepare(*db_, sql, values);
  if (!statement) return statement.error();
  std::unordered_map<std::string, int> columns;
  // emplace keeps the first entry, so when two columns share a name, as in "select a.id, b.id",
  // the name finds the leftmost; the other needs an alias or textAt().
  for (int i = 0; i < (*statement)->columnCount(); ++i) columns.emplace((*statement)->columnName(i), i);
  while ((*statement)->step()) {
    // The Row only refers to the statement and to the local map, so a reader must copy out what it
    // needs and never keep the Row.
    if (Error error = reader(Row(**statement, columns))) return error;
  }
  return (*statement)->error();
}

Error Connection::queryRow(const std::string& sql, const SqlValues& values,
                           const std::function<Error(const Row&)>& reader) {
  bool found = false;
  Error error = query(sql, values, [&](const Row& row) -> Error {
    // Later rows are passed over without an error, since an error from the reader would make the
    // whole query fail. They are still stepped through, so a query that can match many rows should
    // carry its own limit.
    if (found) return {};
    found = true;
    return reader(row);
  });
  // This comes before the test for a row, so that a query which failed before its first row is
  // reported with its own error and not as an empty result.
  if (error) return error;
  return found ? Error() : ErrNoRows();
}

}  // namespace Korvel::Storage
