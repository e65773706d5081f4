/*
 * Wraps SQLite's BEGIN IMMEDIATE, COMMIT and ROLLBACK in a scope guard. Only a successful begin()
 * sets open_, and a finished commit() or any rollback() clears it, so the destructor knows whether
 * work is still pending.
 */
#include "services/platform/sqlite/sqlite_transaction.h"

namespace Plix10::Services::Sqlite {

Transaction::~Transaction() {
  // A destructor has no way to return the rollback's error, so it is dropped on purpose.
  if (open_) (void)rollback();
}

Error Transaction::begin() {
  Error error = connection_.exec("BEGIN IMMEDIATE");
  // A failed BEGIN leaves open_ false, so the destructor sends no ROLLBACK for a transaction that
  // never started.
  open_ = !error;
  return error;
}

Error Transaction::commit() {
  Error error = connection_.exec("COMMIT");
  if (error) {
    (void)rollback();
    return error;
  }
  open_ = false;
  return {};
}

Error Transaction::rollback() {
  // Cleared before the statement runs, so that even a failing ROLLBACK is not repeated by the
  // destructor.
  open_ = false;
  return connection_.exec("ROLLBACK");
}

}  // namespace Plix10::Services::Sqlite
