// The status block of libplix_query_data against the simulated register in
// this process, which answers at once: wall time and the calling thread's
// CPU per call, and the commands one call sends; and a universal counter
// read from a filled cache, which sends nothing. Default log configuration.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/simulated_register_bench.h"
#include "driver/capi/libplix10.h"

namespace {

using BenchSupport::threadCpuMicros;
using Bench = BenchSupport::SimulatedRegisterHandle;

Bench& bench() {
  static Bench* made = new Bench("plix_status_bench", 57);  // lives until the process ends
  return *made;
}

void BM_StatusBlock(benchmark::State& state) {
  Bench& b = bench();
  if (!b.opened) {
    state.SkipWithError(("the register did not open: " + b.openError).c_str());
    return;
  }
  b.layer.clearCommands();
  std::vector<double> micros;
  double cpu = 0;
  int result = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMicros();
    libplix_set_param_int(b.handle, LIBPLIX_PARAM_DATA_TYPE, LIBPLIX_DT_STATUS);
    result = libplix_query_data(b.handle);
    cpu += threadCpuMicros() - cpuStart;
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  const double calls = static_cast<double>(state.iterations());
  state.counters["caller_cpu_us"] = cpu / calls;
  state.counters["commands_per_call"] = static_cast<double>(b.layer.codes(P5Sim::kFiscalChannel).size()) / calls;
  // The drawer state answers 11 until the printing services land; the
  // block then ends after "A1" and "01".
  state.SetLabel(result == 0 ? "whole block"
                             : "ends at the drawer (error " + std::to_string(libplix_error_code(b.handle)) + ")");
}
BENCHMARK(BM_StatusBlock)->UseRealTime();

void BM_UniversalCounterSumFromCache(benchmark::State& state) {
  Bench& b = bench();
  if (!b.opened || libplix_cache_universal_counters(b.handle) != 0) {
    state.SkipWithError("the counters could not be cached");
    return;
  }
  b.layer.clearCommands();
  for (auto _ : state) {
    libplix_set_param_int(b.handle, LIBPLIX_PARAM_UC_LAYER_VALUE_1, LIBPLIX_RT_SELL_RETURN);
    libplix_set_param_int(b.handle, LIBPLIX_PARAM_UC_LAYER_VALUE_2, LIBPLIX_TAX_VAT0);
    benchmark::DoNotOptimize(libplix_read_universal_counter_sum(b.handle));
  }
  state.counters["commands_per_call"] =
      static_cast<double>(b.layer.codes(P5Sim::kFiscalChannel).size()) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UniversalCounterSumFromCache);

}  // namespace
