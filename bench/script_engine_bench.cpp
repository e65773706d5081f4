// Start-up of a fresh script context (heap, module loader, Plix with every
// constant and native, utility globals) and of a task script that requires
// about 37 KB of synthetic modules compiled from their text; and the native
// round trip Plix.setParam + Plix.getParamInt through the C interface.
#include <benchmark/benchmark.h>

#include <string>

#include "driver/capi/libplix10.h"
#include "driver/scripts/script_context_impl.h"
#include "driver/utils/guarded_heap.h"

namespace {

using Plix10::Scripts::Context;
using Plix10::Scripts::ScriptContext;

// Eight modules of about 4.6 KB each, uploaded once for the process.
void uploadSyntheticModules(Context& context) {
  static bool uploaded = false;
  if (uploaded) return;
  for (int m = 0; m < 8; ++m) {
    std::string text;
    for (int f = 0; f < 40; ++f) {
      text += "exports.f" + std::to_string(f) + " = function (a, b) { var r = [];"
              " for (var i = 0; i < a; i++) { r.push({k: i, v: b + i}); } return r.length; };\n";
    }
    context.uploadLibraryScript(L"bench_m" + std::to_wstring(m), text);
  }
  uploaded = true;
}

const wchar_t* kTask =
    L"var s = 0; for (var m = 0; m < 8; m++) { s += require('bench_m' + m).f0(1, 2); } return s;";

// The bare guarded heap: the floor under every context.
void BM_HeapOnly(benchmark::State& state) {
  for (auto _ : state) {
    Plix10::Utils::GuardedHeap heap("FiscalPrinter");
    benchmark::DoNotOptimize(heap.context());
  }
}
BENCHMARK(BM_HeapOnly)->Unit(benchmark::kMillisecond);

// Heap, module loader, Result, Plix with every constant and native, and the
// utility globals.
void BM_FreshContext(benchmark::State& state) {
  for (auto _ : state) {
    auto context = ScriptContext::make(nullptr, L"/nonexistent", Context::None);
    benchmark::DoNotOptimize(context.get());
  }
}
BENCHMARK(BM_FreshContext)->Unit(benchmark::kMillisecond);

void BM_FreshContextWithModules(benchmark::State& state) {
  {
    auto warm = ScriptContext::make(nullptr, L"/nonexistent", Context::None);
    uploadSyntheticModules(*warm);
  }
  for (auto _ : state) {
    auto context = ScriptContext::make(nullptr, L"/nonexistent", Context::None);
    std::wstring result;
    context->execScript(kTask, L"", result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_FreshContextWithModules)->Unit(benchmark::kMillisecond);

void BM_SetParamGetParamRoundTrip(benchmark::State& state) {
  libplix_handle handle = nullptr;
  libplix_create(&handle);
  auto context = ScriptContext::make(handle, L"/nonexistent", Context::None);
  const std::wstring loop = L"for (var i = 0; i < 1000; i++) { Plix.setParam(65600, i); Plix.getParamInt(65600); }";
  for (auto _ : state) {
    std::wstring result;
    context->execScript(loop, L"", result);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  context.reset();
  libplix_destroy(&handle);
}
BENCHMARK(BM_SetParamGetParamRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
