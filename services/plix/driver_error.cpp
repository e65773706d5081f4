/*
 * Builds the error records for failed driver calls, and turns an entry the library lacks into a
 * record with the code LIBPLIX_ERROR_NOT_LOADED and a text naming that entry.
 */
#include "services/plix/driver_error.h"

#include <memory>

#include "driver/capi/libplix10.h"

namespace Plix10::Services::Plix {

Services::Error newDriverError(int code, std::string description) {
  // Within this namespace plain Error is the record class, while the return type Services::Error
  // is what carries it up the chain.
  return std::make_shared<Error>(code, std::move(description));
}

std::string missingEntryText(const char* entry) {
  // The entry must not be null: it is appended as a C string.
  return std::string("Can`t find method \"") + entry + "\" in library";
}

Services::Error missingEntryError(const char* entry) {
  return newDriverError(LIBPLIX_ERROR_NOT_LOADED, missingEntryText(entry));
}

}  // namespace Plix10::Services::Plix
