// A small RAII layer over SQLite: a connection and prepared statements
// with bound parameters only. Every connection waits up to 5 s for a lock
// another connection or process holds.
#pragma once

#include "services/platform/error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace Trevo::Storage {

class Statement;

class Connection {
 public:
  static Plix10::Services::Result<std::unique_ptr<Connection>> open(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs statements without parameters (schema, pragmas, transactions).
  Plix10::Services::Error exec(const std::string& sql);
  Plix10::Services::Result<std::unique_ptr<Statement>> prepare(std::string_view sql);
  int64_t changes() const;
  Plix10::Services::Error lastError() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, const std::string& value);
  Statement& bind(int index, std::nullopt_t);
  Statement& bind(int index, const std::optional<std::string>& value);
  // A row is ready: true; done: false; an error is kept in error().
  bool step();
  Plix10::Services::Error error() const { return error_; }
  void reset();

  int64_t integer(int column) const;
  std::string text(int column) const;
  bool isNull(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  sqlite3* db_;
  sqlite3_stmt* statement_;
  Plix10::Services::Error error_;
};

}  // namespace Trevo::Storage
