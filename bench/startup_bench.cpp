// The protocol-5 start-up: `init` with a given model on a device object over
// the simulated register in process, which answers at once. Reported per
// start: the calling thread's CPU time (the driver's own time), the
// application exchanges and the bytes the driver sent, and the share of
// the settings-pattern merge; the target is a driver time below 5 % of the
// wire time of those bytes at 115200 baud (87 µs per byte).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/simulated_register_bench.h"  // the thread CPU clock
#include "driver/protocol5/link/model_device_test_support.h"

namespace {

using Plix10::FiscalPrinter::Quen::LinkTest::ModelDevice;
using Plix10::FiscalPrinter::Quen::LinkTest::Wire;

constexpr int kRegisterModel = 69;
constexpr double kWireMicrosPerByte = 87.0;

size_t exchanges(const P5Sim::CommandLayer& layer) {
  size_t count = 0;
  for (int channel : {P5Sim::kFiscalChannel, P5Sim::kSystemChannel, 0xC9}) count += layer.commands(channel).size();
  return count;
}

void BM_InitGivenModelInProcess(benchmark::State& state) {
  double driverMicros = 0;
  double mergeMicros = 0;
  size_t exchanged = 0;
  size_t sentBytes = 0;
  int starts = 0;
  for (auto _ : state) {
    ModelDevice rig;
    const double before = BenchSupport::threadCpuMicros();
    rig.start(Wire::InProcess, kRegisterModel);
    driverMicros += BenchSupport::threadCpuMicros() - before;
    // The pattern merge of the start, once more on its own.
    const double mergeStart = BenchSupport::threadCpuMicros();
    rig.device->doGetPatternParameters();
    rig.device->mergeParameters();
    mergeMicros += BenchSupport::threadCpuMicros() - mergeStart;
    exchanged += exchanges(rig.layer);
    sentBytes += rig.reg.rawInput().size();
    ++starts;
  }
  const double perStartBytes = static_cast<double>(sentBytes) / starts;
  state.counters["driver_us"] = driverMicros / starts;
  state.counters["exchanges"] = static_cast<double>(exchanged) / starts;
  state.counters["sent_bytes"] = perStartBytes;
  state.counters["driver_share_of_wire_pct"] = 100.0 * (driverMicros / starts) / (perStartBytes * kWireMicrosPerByte);
  state.counters["pattern_merge_pct"] = 100.0 * mergeMicros / driverMicros;
}
BENCHMARK(BM_InitGivenModelInProcess)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
