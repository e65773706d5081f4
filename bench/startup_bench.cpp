// The protocol-5 start-up: `init` with a given model on a device object over
// the simulated register in process, which answers at once. Reported per
// start: the calling thread's CPU time (the driver's own time), the
// application exchanges and the bytes the driver sent, and the share of
// the settings-pattern merge; the target is a driver time below 5 % of the
// wire time of those bytes at 115200 baud (87 µs per byte). Beside it the
// same start through `libplix_open` over loopback TCP, as a caller opens.
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/simulated_register_bench.h"  // the thread CPU clock
#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/protocol5/link/quen_protocol_detector.h"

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

// The whole open as a caller sees it: handle, C interface, TCP link. The
// handle is opened once outside the loop so that each timed open is a
// repeated one, as an application reopening its register makes.
void BM_OpenGivenModelOverTcp(benchmark::State& state) {
  Plix10::FiscalPrinter::Quen::registerQuenProtocolDetector();
  BenchSupport::SimulatedRegisterHandle rig("plix10-startup-bench", kRegisterModel);
  if (!rig.opened) {
    state.SkipWithError(("open failed: " + rig.openError).c_str());
    return;
  }
  double driverMicros = 0;
  size_t exchanged = 0;
  size_t sentBytes = 0;
  int opens = 0;
  for (auto _ : state) {
    state.PauseTiming();
    libplix_close(rig.handle);
    rig.layer.clearCommands();
    rig.reg.clearReceived();
    state.ResumeTiming();
    const double before = BenchSupport::threadCpuMicros();
    if (libplix_open(rig.handle) != 0) {
      state.SkipWithError("reopen failed");
      break;
    }
    driverMicros += BenchSupport::threadCpuMicros() - before;
    exchanged += exchanges(rig.layer);
    sentBytes += rig.reg.rawInput().size();
    ++opens;
  }
  libplix_close(rig.handle);
  libplix_destroy(&rig.handle);
  if (opens == 0) return;
  const double perOpenBytes = static_cast<double>(sentBytes) / opens;
  state.counters["caller_cpu_us"] = driverMicros / opens;
  state.counters["exchanges"] = static_cast<double>(exchanged) / opens;
  state.counters["sent_bytes"] = perOpenBytes;
  state.counters["caller_share_of_wire_pct"] = 100.0 * (driverMicros / opens) / (perOpenBytes * kWireMicrosPerByte);
}
BENCHMARK(BM_OpenGivenModelOverTcp)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
