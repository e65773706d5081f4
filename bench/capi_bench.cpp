// Calls per second through the C interface: a parameter set and read back,
// and one device operation that the stub device answers with "not
// supported", each with the default log configuration (FiscalPrinter at
// INFO into the log file) and with the log switched off.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "bench/log_modes.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/test_device_test_util.h"

namespace {

using BenchLog::LogMode;

const std::filesystem::path& benchFolder() { return BenchLog::benchFolder("plix_capi_bench"); }

void configure(LogMode mode) { BenchLog::configure(benchFolder(), mode); }

// One handle on the stub test device, opened, for the whole run.
struct Bench {
  Bench() {
    benchFolder();
    libplix_create(&handle);
    libplix_open(handle);
  }
  ~Bench() { libplix_destroy(&handle); }
  Plix10::FiscalPrinter::Testing::TestDetectorScope device;
  libplix_handle handle = nullptr;
};

Bench& bench() {
  static Bench* made = new Bench();  // lives until the process ends
  return *made;
}

void BM_ParamRoundTrip(benchmark::State& state) {
  const LogMode mode = static_cast<LogMode>(state.range(0));
  Bench& b = bench();
  configure(mode);
  unsigned n = 0;
  for (auto _ : state) {
    libplix_set_param_int(b.handle, LIBPLIX_PARAM_TEXT, ++n);
    benchmark::DoNotOptimize(libplix_get_param_int(b.handle, LIBPLIX_PARAM_MODE));
    if ((n & 1023) == 0) libplix_reset_params(b.handle);  // keep the input list short
  }
  libplix_reset_params(b.handle);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(BenchLog::label(mode));
}
BENCHMARK(BM_ParamRoundTrip)->Arg(0)->Arg(1);

void BM_StubOperation(benchmark::State& state) {
  const LogMode mode = static_cast<LogMode>(state.range(0));
  Bench& b = bench();
  configure(mode);
  for (auto _ : state) {
    benchmark::DoNotOptimize(libplix_beep(b.handle));  // the stub answers error 11
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(BenchLog::label(mode));
}
BENCHMARK(BM_StubOperation)->Arg(0)->Arg(1);

}  // namespace
