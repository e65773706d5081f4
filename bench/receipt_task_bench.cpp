// The JSON receipt task on the recording device (no device latency):
// - its start-up, from a fresh script context to the point where a sell task
//   would make its first device operation, with the compiled-script cache on
//   (1) and off (0), split into the context (heap, globals, Plix), the
//   modules a receipt requires, and the whole start-up with the task script
//   (a sell task whose document stops at its first check, before any device
//   call);
// - a whole 10-item sell through libplix_process_json, with the default log
//   configuration and with the log switched off.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/log_modes.h"
#include "bench/ten_item_sell.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/recording_device_test_util.h"
#include "driver/scripts/bytecode_cache.h"
#include "driver/scripts/json_tasks.h"
#include "driver/scripts/script_context_impl.h"

namespace {

using BenchLog::LogMode;
using Plix10::Scripts::Context;
using Plix10::Scripts::ScriptContext;

const std::filesystem::path& benchFolder() { return BenchLog::benchFolder("plix_receipt_task_bench"); }

void setCache(const benchmark::State& state) { Plix10::Scripts::setBytecodeCacheEnabled(state.range(0) != 0); }

void BM_SellStartupContext(benchmark::State& state) {
  setCache(state);
  for (auto _ : state) {
    auto context = ScriptContext::make(nullptr, L"/nonexistent", Context::None);
    benchmark::DoNotOptimize(context.get());
  }
}
BENCHMARK(BM_SellStartupContext)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SellStartupContextAndModules(benchmark::State& state) {
  setCache(state);
  const std::wstring load = L"require('plix10_base_receipt'); require('plix10_marks'); return 1;";
  for (auto _ : state) {
    auto context = ScriptContext::make(nullptr, L"/nonexistent", Context::None);
    std::wstring result;
    context->execScript(load, L"", result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_SellStartupContextAndModules)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The task layer's check run of a sell task: context, task script, every
// module it requires, and a check that stops at the missing items.
void BM_SellStartupWhole(benchmark::State& state) {
  setCache(state);
  for (auto _ : state) {
    auto context = ScriptContext::make(nullptr, L"/nonexistent", Context::None);
    try {
      context->callJsonScriptValidate(L"sell", L"{\"type\":\"sell\"}", true);
    } catch (...) {
      // The missing items are the expected answer.
    }
    benchmark::DoNotOptimize(context.get());
  }
}
BENCHMARK(BM_SellStartupWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

using BenchSupport::tenItemSell;

struct Bench {
  Bench() {
    benchFolder();
    Plix10::FiscalPrinter::Tasks::registerJsonTasks();
    Plix10::Scripts::setContextFactory(&ScriptContext::make);
    libplix_create(&handle);
    libplix_open(handle);
  }
  ~Bench() { libplix_destroy(&handle); }
  Plix10::FiscalPrinter::Testing::RecordingDeviceScope device;
  libplix_handle handle = nullptr;
};

Bench& bench() {
  static Bench* made = new Bench();  // lives until the process ends
  return *made;
}

void BM_TenItemSell(benchmark::State& state) {
  const LogMode mode = static_cast<LogMode>(state.range(0));
  Bench& b = bench();
  BenchLog::configure(benchFolder(), mode);
  Plix10::Scripts::setBytecodeCacheEnabled(true);
  const std::wstring request = tenItemSell();
  for (auto _ : state) {
    libplix_set_param_str(b.handle, LIBPLIX_PARAM_JSON_DATA, request.c_str());
    if (libplix_process_json(b.handle) != 0) state.SkipWithError("the receipt failed");
    b.device.recorder.clear();  // the record is the test device's, not the driver's
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(BenchLog::label(mode));
}
BENCHMARK(BM_TenItemSell)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
