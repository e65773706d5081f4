// The record of a failed driver call: the handle's code and description as
// the driver left them. Its text is the description alone; callers that need
// the code find the record in the chain with errorAs<Plix::Error>.
#pragma once

#include <string>

#include "services/platform/error.h"

namespace Plix10::Services::Plix {

class Error : public ErrorValue {
 public:
  Error(int code, std::string description) : ErrorCode(code), ErrorDescription(std::move(description)) {}
  std::string text() const override { return ErrorDescription; }

  const int ErrorCode;
  const std::string ErrorDescription;
};

Services::Error newDriverError(int code, std::string description);
// "Can`t find method "<entry>" in library": the text of a call whose entry
// the loaded library does not export.
std::string missingEntryText(const char* entry);
// The record of error 14 with that text.
Services::Error missingEntryError(const char* entry);

}  // namespace Plix10::Services::Plix
