// The registration server's answers: every decoder either gives a record or
// an error, whatever the body holds.
#include <cstdint>
#include <string>

#include "nox/noxa/client/rest/auth/auth_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  (void)Nox::Auth::decodeCredsNewResponse(body);
  (void)Nox::Auth::decodeCredsUpdateResponse(body);
  (void)Nox::Auth::decodeTimeoutResponse(body);
  (void)Nox::Auth::decodeErrorResponse(body);
  return 0;
}
