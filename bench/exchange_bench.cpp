// The protocol-5 command exchange without the wire: building a 10-field
// command with escapes and splitting it back into fields (ns per command),
// and a register's refusal turned into a thrown and caught driver error.
#include <benchmark/benchmark.h>

#include <string>

#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/quen50_command_codec.h"
#include "driver/utils/exception.h"

namespace {

using Plix10::FiscalPrinter::Quen::Fields;
using Plix10::Utils::CmdBuf;

// Ten fields of typical sizes (numbers, a name, a tag value) with ';' and
// '~' inside some of them.
Fields tenFields() {
  const char* texts[] = {"1",  "2500.00", "Молоко; 3.2%", "1008", "buyer~mail@example.org",
                         "0",  "12",      "a;b;c",        "",     "Комментарий к чеку"};
  Fields fields;
  for (const char* t : texts) fields.push_back(CmdBuf::fromString(std::string(t)));
  return fields;
}

void BM_BuildAndParseTenFieldCommand(benchmark::State& state) {
  const Fields fields = tenFields();
  for (auto _ : state) {
    CmdBuf command = Plix10::FiscalPrinter::Quen::encodeCommand('b', 'S', fields);
    // As the exchange splits an answer: the data after the two leading bytes.
    Fields parsed = Plix10::FiscalPrinter::Quen::parseBuff(command.constData() + 2, command.size() - 2);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_BuildAndParseTenFieldCommand);

void BM_TranslateDeviceCode(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  for (auto _ : state) {
    try {
      Plix10::FiscalPrinter::Quen::convertAndThrowError_50(code);
    } catch (const Plix10::Utils::Exception& e) {
      benchmark::DoNotOptimize(e.code());
    }
  }
}
// A table row, a row with its own description, a formatted range, unknown.
BENCHMARK(BM_TranslateDeviceCode)->Arg(0x3131)->Arg(0x4453)->Arg(0x7008)->Arg(0x1234);

}  // namespace
