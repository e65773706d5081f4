// The register refuses to pay out more cash than it holds with its error of
// a negative result; the caller hears that there is no cash.
#pragma once

#include "driver/capi/libplix10.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

// Rethrows the error being handled, "no cash" in place of a negative result.
[[noreturn]] inline void rethrowAsNoCash(const Utils::Exception& error) {
  if (error.code() == LIBPLIX_ERROR_NEGATIVE_MATH_RESULT) throw Utils::Exception(LIBPLIX_ERROR_NO_CASH, L"");
  throw;
}

}  // namespace Plix10::FiscalPrinter::Quen
