// A failure that SQLite reported, in the services' error idiom.
#pragma once

#include <string>
#include <utility>

#include "services/platform/error.h"

namespace Plix10::Services::Sqlite {

// SQLite's result code and message; the text is the message alone.
class SqliteError : public ErrorValue {
 public:
  SqliteError(int code, std::string message) : code_(code), message_(std::move(message)) {}
  std::string text() const override { return message_; }
  int code() const { return code_; }

 private:
  int code_;
  std::string message_;
};

}  // namespace Plix10::Services::Sqlite
