// A write transaction on a connection, rolled back unless committed.
#pragma once

#include "services/platform/sqlite/sqlite_connection.h"

namespace Plix10::Services::Sqlite {

class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) {}
  // A transaction still open when the guard goes is rolled back.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Takes the write lock at the start, so that the transaction waits for
  // another writer instead of failing half-way.
  Error begin();
  // A commit that fails leaves SQLite's transaction open: it is rolled
  // back, and the commit's error returned.
  Error commit();
  Error rollback();

 private:
  Connection& connection_;
  bool open_ = false;
};

}  // namespace Plix10::Services::Sqlite
