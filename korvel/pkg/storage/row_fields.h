// Reads many columns of one row and keeps the first failure, so that a
// record is read field by field and checked once at the end.
#pragma once

#include <limits>

#include "korvel/pkg/common/time_value.h"
#include "korvel/pkg/storage/sqlite_db.h"

namespace Korvel::Storage {

class RowFields {
 public:
  explicit RowFields(const Row& row) : row_(row) {}

  std::string text(std::string_view column) { return take(row_.text(column), std::string()); }
  int64_t integer(std::string_view column) { return take(row_.integer(column), int64_t{0}); }
  bool flag(std::string_view column) { return take(row_.boolean(column), false); }

  template <class Unsigned>
  Unsigned number(std::string_view column) {
    const int64_t value = integer(column);
    if (value < 0 || static_cast<uint64_t>(value) > std::numeric_limits<Unsigned>::max()) {
      keep(Plix10::Services::newError("sql: Scan error on column \"" + std::string(column) + "\": value " +
                                      std::to_string(value) + " out of range"));
      return 0;
    }
    return static_cast<Unsigned>(value);
  }

  // A stored date-time as UTC fields; an unreadable text is the earliest
  // time, NULL a failure.
  Common::TimeValue time(std::string_view column) {
    auto value = row_.optionalText(column);
    if (!value) return keep(value.error()), Common::TimeValue{};
    if (!*value) {
      keep(Plix10::Services::newError("sql: Scan error on column \"" + std::string(column) +
                                      "\": converting NULL to time.Time is unsupported"));
      return {};
    }
    return Common::timeFromStoredText(**value);
  }

  const Error& error() const { return error_; }

 private:
  template <class T>
  T take(Result<T> value, T fallback) {
    if (!value) {
      keep(value.error());
      return fallback;
    }
    return std::move(value).value();
  }
  void keep(const Error& error) {
    if (!error_) error_ = error;
  }

  const Row& row_;
  Error error_;
};

}  // namespace Korvel::Storage
