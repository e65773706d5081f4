// The update server's answer to a registration: any text gives an action
// or nothing, and only a download or an installation stores a firmware.
#include <cstdint>
#include <string_view>
#include <vector>

#include "driver/protocol5/startup/updater_protocol.h"
#include "driver/utils/base64.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto answer = Plix10::FiscalPrinter::Quen::readRegistrationAnswer(text);
  if (!answer) return 0;
  if (answer->store && answer->action != 1 && answer->action != 2) {
    Plix10::Fuzz::fail("only a download or an installation stores a firmware");
  }
  if (answer->store) {
    const std::vector<uint8_t> image = base64_decode(answer->data);
    if (image.size() > answer->data.size()) Plix10::Fuzz::fail("Base64 never grows");
  }
  return 0;
}
