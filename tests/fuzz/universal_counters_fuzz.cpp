// The universal counters as the register hands them over: the fields of
// the configuration ("S3"), then the counters memory, four layer values and
// the counter type, all in one answer. Whatever they hold, a counter is
// read from inside the memory or refused with a driver error.
#include <cstdint>

#include "driver/protocol5/link/quen50_command_codec.h"
#include "driver/protocol5/queries/universal_counters.h"
#include "driver/utils/exception.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint32_t little32(const Plix10::Utils::CmdBuf& field, uint32_t at) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < 4 && at + i < field.size(); ++i) {
    value |= static_cast<uint32_t>(field[static_cast<int>(at + i)]) << (8 * i);
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Plix10::FiscalPrinter::Quen;
  const Fields fields = parseBuff(data, size);
  UniversalCountersData counters;
  try {
    parseUniversalCountersConfig(fields, counters.configs);
  } catch (const Plix10::Utils::Exception& error) {
    if (error.code() != 242) Plix10::Fuzz::fail("a short configuration is error 242");
    return 0;
  }
  if (fields.size() < 14) return 0;
  counters.counters = fields[12];
  const Plix10::Utils::CmdBuf& request = fields[13];
  counters.state.usedMemoryBySums = little32(request, 0);
  const std::array<uint32_t, 4> values{little32(request, 4), little32(request, 8), little32(request, 12),
                                       little32(request, 16)};
  const UCType type = request.size() > 20 && (request[20] & 1) != 0 ? UCQuantity : UCSum;
  try {
    readUniversalCounterCell(counters, universalCounterCell(counters.configs, values, type), type);
  } catch (const Plix10::Utils::Exception& error) {
    if (error.code() != 236 && error.code() != 6) Plix10::Fuzz::fail("a counter is refused with 236 or 6");
  }
  return 0;
}
