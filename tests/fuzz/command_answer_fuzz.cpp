// Answer data of the register's commands, split into fields as every
// protocol-5 operation reads them.
#include <cstdint>

#include "driver/protocol5/link/quen50_command_codec.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Plix10::FiscalPrinter::Quen;
  const Fields fields = parseBuff(data, size);
  // Unescaping only ever shortens: the fields together fit in the input.
  size_t total = 0;
  for (size_t i = 0; i < fields.size(); ++i) total += fields[i].size();
  if (total > size) Plix10::Fuzz::fail("fields fit in the answer");
  // What the driver would send back as fields splits into the same fields.
  const Plix10::Utils::CmdBuf encoded = encodeCommand('0', '0', fields);
  const Fields again = parseBuff(encoded.constData() + 2, encoded.size() - 2);
  if (again.size() != fields.size()) Plix10::Fuzz::fail("field count survives a round trip");
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!(again[i] == fields[i])) Plix10::Fuzz::fail("field bytes survive a round trip");
  }
  return 0;
}
