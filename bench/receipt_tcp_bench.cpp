// A 10-item sell task through libplix_process_json as a point-of-sale program
// runs it: the simulated register is a program of its own (another process)
// served over loopback TCP, the driver a handle of the shared library with a
// fresh driver home and the default log configuration. The counter is the
// CPU of this whole process (every driver thread, the link's receive thread
// included) per receipt; the register's own CPU is not in it.
//
// Then the start-up of a sell task's script context once the handle has run
// a task: a sell whose document stops at its first check (no device call),
// timed on the wall clock of the calling thread.
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/ten_item_sell.h"
#include "driver/capi/libplix10.h"
#include "tools/p5sim/program_process.h"

namespace {

double processCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The kernel's share of it: the log's line-by-line writes and the link's
// socket calls are spent there.
double processSystemMicros() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_stime.tv_sec) * 1e6 + static_cast<double>(usage.ru_stime.tv_usec);
}

struct Bench {
  Bench() {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("plix_receipt_tcp_bench_" + std::to_string(getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("VKD10_HOME", home.string().c_str(), 1);
    if (reg.port() <= 0) {
      error = "the register program did not start";
      return;
    }
    libplix_create(&handle);
    const std::wstring settings =
        L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" + std::to_wstring(reg.port()) + L"}";
    libplix_set_settings(handle, settings.c_str());
    if (libplix_open(handle) != 0) error = "the register did not open: " + std::to_string(libplix_error_code(handle));
  }
  ~Bench() {
    if (handle != nullptr) libplix_destroy(&handle);
  }
  // Runs one JSON task; 0 or the driver's error code.
  int run(const std::wstring& task) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, task.c_str());
    return libplix_process_json(handle) != 0 ? libplix_error_code(handle) : 0;
  }
  // The register prints every document it closes to standard error.
  P5Sim::ProgramProcess reg{P5SIM_PROGRAM, "/dev/null"};
  libplix_handle handle = nullptr;
  std::string error;
};

Bench& bench() {
  static Bench* made = new Bench();  // lives until the process ends
  return *made;
}

using BenchSupport::tenItemSell;

const std::wstring kCloseShift = L"{\"type\":\"closeShift\",\"operator\":{\"name\":\"Кассир\"}}";

// A sell; when the register refuses it (the shift ran out of its limits),
// the shift is closed and the sell tried once more.
int sell(Bench& b, const std::wstring& request) {
  if (b.run(request) == 0) return 0;
  b.run(kCloseShift);
  return b.run(request);
}

void BM_TenItemSellOverTcp(benchmark::State& state) {
  Bench& b = bench();
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  const std::wstring request = tenItemSell();
  int error = sell(b, request);  // the first task loads what later ones reuse
  double cpu = 0;
  double system = 0;
  for (auto _ : state) {
    if (error != 0) break;
    const double start = processCpuMicros();
    const double systemStart = processSystemMicros();
    error = sell(b, request);
    cpu += processCpuMicros() - start;
    system += processSystemMicros() - systemStart;
  }
  if (error != 0) {
    state.SkipWithError(("the receipt failed with " + std::to_string(error)).c_str());
    return;
  }
  state.counters["driver_cpu_us"] = cpu / static_cast<double>(state.iterations());
  state.counters["driver_system_us"] = system / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TenItemSellOverTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

// A sell task that fails its check (no items) before any device call: the
// context's start-up, the task script and the modules it loads.
void BM_SellStartupAfterFirstTask(benchmark::State& state) {
  Bench& b = bench();
  if (!b.error.empty()) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  const std::wstring request = L"{\"type\":\"sell\",\"operator\":{\"name\":\"Кассир\"}}";
  b.run(request);
  for (auto _ : state) benchmark::DoNotOptimize(b.run(request));
}
BENCHMARK(BM_SellStartupAfterFirstTask)->Unit(benchmark::kMicrosecond);

}  // namespace
