// Small pieces that several storage operations share.
#pragma once

#include "korvel/pkg/storage/sqlite3_storage.h"

namespace Korvel::Storage {

// One write in its own transaction that must change a row; none changed
// is the given error.
inline Error changeOne(Connection& connection, const std::string& sql, const SqlValues& values, const Error& none) {
  return DoInTransaction(connection, [&](Connection& tx) -> Error {
    auto changed = tx.execute(sql, values);
    if (!changed) return changed.error();
    return *changed == 0 ? none : Error();
  });
}

// The one number a "select count(*) as count ..." gives.
inline Result<int64_t> countRows(Connection& connection, const std::string& sql, const SqlValues& values = {}) {
  int64_t count = -1;
  Error error = connection.queryRow(sql, values, [&](const Row& row) -> Error {
    auto value = row.integer("count");
    if (!value) return value.error();
    count = *value;
    return {};
  });
  if (error) return error;
  return count;
}

}  // namespace Korvel::Storage
