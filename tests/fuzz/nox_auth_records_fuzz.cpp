// The registration server's answers: every decoder either gives a record or
// an error, whatever the body holds; so does the reading of a token's dates.
#include <cstdint>
#include <string>

#include "nox/noxa/client/rest/auth/auth_records.h"
#include "nox/noxa/client/rest/auth/token_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  (void)Nox::Auth::decodeCredsNewResponse(body);
  (void)Nox::Auth::decodeCredsUpdateResponse(body);
  (void)Nox::Auth::decodeTimeoutResponse(body);
  (void)Nox::Auth::decodeErrorResponse(body);
  (void)Nox::Auth::GetJWTTimeInfo(body);
  return 0;
}
