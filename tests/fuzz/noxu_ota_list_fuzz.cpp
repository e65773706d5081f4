// The update server's list of installers.
#include <cstdint>
#include <string_view>

#include "nox/noxu/client/rest/otaclient/ota_instances.h"

// Hands the raw bytes to the decoder and drops its answer, so only a crash, hang or sanitizer
// report fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)Nox::Noxu::OtaClient::decodeOtaInstances(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
