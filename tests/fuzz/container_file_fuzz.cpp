// Firmware container files: checksummed blocks, one of them a JSON
// description. A broken container is error 223 and nothing else.
#include <cstdint>

#include "driver/frame/container_versions.h"
#include "driver/utils/exception.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Plix10::FiscalPrinter::readContainerVersions(Plix10::Utils::CmdBuf(data, size));
  } catch (const Plix10::Utils::Exception& e) {
    if (e.code() != 223) Plix10::Fuzz::fail("a broken container is error 223");
  }
  return 0;
}
