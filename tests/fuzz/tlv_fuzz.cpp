// Tag-length-value records as fiscal documents and the register bring them.
#include <cstdint>

#include "driver/utils/exception.h"
#include "driver/utils/tlv.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Plix10::Utils::TLV;
  const std::vector<TLV> records = TLV::decode(Plix10::Utils::CmdBuf(data, size));
  // Every record read from the buffer lies inside it, header included.
  size_t covered = 0;
  for (const TLV& record : records) covered += 4 + record.value.size();
  if (covered > size) Plix10::Fuzz::fail("records lie inside the buffer");
  try {
    TLV::fromTLVs(records);
  } catch (const Plix10::Utils::Exception&) {
    // A value too long for its 16-bit length is refused.
  }
  return 0;
}
