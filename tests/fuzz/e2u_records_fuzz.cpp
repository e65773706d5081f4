// The network relay's record stream on link channel 0xC4 as the register
// sends it: records are cut off the front however the frames split them.
#include <cstdint>
#include <vector>

#include "driver/protocol5/startup/e2u_tlv.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Plix10::FiscalPrinter::Quen::E2U_TLV;
  std::vector<uint8_t> stream(data, data + size);
  E2U_TLV record;
  while (true) {
    const std::vector<uint8_t> before = stream;
    if (!Plix10::FiscalPrinter::Quen::takeE2uRecord(stream, record)) {
      if (stream != before) Plix10::Fuzz::fail("an incomplete record leaves the stream as it was");
      break;
    }
    // The record is exactly the bytes it took, and builds back to them.
    const std::vector<uint8_t> built = record.encode();
    if (stream.size() + built.size() != before.size() || !std::equal(built.begin(), built.end(), before.begin())) {
      Plix10::Fuzz::fail("a record builds back to the bytes it was cut from");
    }
    Plix10::FiscalPrinter::Quen::e2uCommandName(record.command);
  }
  return 0;
}
