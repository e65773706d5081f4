// Start-up of a fresh script context (heap, module loader, Plix with every
// constant and native, utility globals) and of a task that requires about
// 37 KB of modules: uploaded (compiled from their text in every heap) and
// built in (compiled once per process, loaded as bytecode), each with the
// compiled-script cache on and off; the memory one context holds; and the
// native round trip Plix.setParam + Plix.getParamInt through the C interface.
#include <malloc.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "driver/capi/libplix10.h"
#include "driver/scripts/builtin_catalogue.h"
#include "driver/scripts/bytecode_cache.h"
#include "driver/scripts/script_context_impl.h"
#include "driver/utils/guarded_heap.h"

namespace {

using Plix10::Scripts::Context;
using Plix10::Scripts::ScriptContext;

constexpr int kModules = 8;

// One module of about 4.6 KB.
std::string moduleText() {
  std::string text;
  for (int f = 0; f < 40; ++f) {
    text += "exports.f" + std::to_string(f) +
            " = function (a, b) { var r = [];"
            " for (var i = 0; i < a; i++) { r.push({k: i, v: b + i}); } return r.length; };\n";
  }
  return text;
}

// Eight modules uploaded once for the process ("bench_m0"...).
void uploadSyntheticModules(Context& context) {
  static bool uploaded = false;
  if (uploaded) return;
  for (int m = 0; m < kModules; ++m) context.uploadLibraryScript(L"bench_m" + std::to_wstring(m), moduleText());
  uploaded = true;
}

const wchar_t* kTask = L"var s = 0; for (var m = 0; m < 8; m++) { s += require('bench_m' + m).f0(1, 2); } return s;";

// The same modules built in ("plix10_bench_m0"...) with a task "benchTask"
// that requires them all, in place of the library's catalogue.
void installSyntheticCatalogue() {
  static const std::vector<std::string>* texts = [] {
    auto* made = new std::vector<std::string>;  // the catalogue's texts live for the process
    for (int m = 0; m < kModules; ++m) made->push_back(moduleText());
    made->push_back(
        "function execute(task) { var s = 0;"
        " for (var m = 0; m < 8; m++) { s += require('plix10_bench_m' + m).f0(1, 2); }"
        " return new Result(0, '', s); }");
    return made;
  }();
  static const std::vector<std::string>* names =
      new std::vector<std::string>{"plix10_bench_m0", "plix10_bench_m1", "plix10_bench_m2", "plix10_bench_m3",
                                   "plix10_bench_m4", "plix10_bench_m5", "plix10_bench_m6", "plix10_bench_m7"};
  static const std::vector<Plix10::Scripts::BuiltInScript>* rows = [] {
    auto* made = new std::vector<Plix10::Scripts::BuiltInScript>;
    for (int m = 0; m < kModules; ++m)
      made->push_back({Plix10::Scripts::BuiltInKind::Module, (*names)[m].c_str(), (*texts)[m].c_str()});
    made->push_back({Plix10::Scripts::BuiltInKind::Task, "benchTask", texts->back().c_str()});
    return made;
  }();
  Plix10::Scripts::useBuiltInScriptsForTests(rows->data(), rows->size());
}

// Argument 1: the compiled-script cache on; 0: off.
void setCache(const benchmark::State& state) { Plix10::Scripts::setBytecodeCacheEnabled(state.range(0) != 0); }

size_t heapInUse() { return mallinfo2().uordblks; }

// The bare guarded heap: the floor under every context.
void BM_HeapOnly(benchmark::State& state) {
  for (auto _ : state) {
    Plix10::Utils::GuardedHeap heap("FiscalPrinter");
    benchmark::DoNotOptimize(heap.context());
  }
}
BENCHMARK(BM_HeapOnly)->Unit(benchmark::kMillisecond);

// Heap, module loader, Result, Plix with every constant and native, and the
// utility globals; with the memory the ready context holds.
void BM_FreshContext(benchmark::State& state) {
  setCache(state);
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = heapInUse();
    auto context = ScriptContext::make(nullptr, L"/nonexistent", Context::None);
    bytes = heapInUse() - before;
    benchmark::DoNotOptimize(context.get());
  }
  state.counters["context_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FreshContext)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A pooled context made ready for the next task: a new global environment
// with its Plix, on the heap the last task used.
void BM_RenewedContext(benchmark::State& state) {
  setCache(state);
  auto context = ScriptContext::make(nullptr, L"/nonexistent", Context::None);
  for (auto _ : state) {
    if (!context->renew(L"/nonexistent", Context::None)) state.SkipWithError("renew refused");
  }
}
BENCHMARK(BM_RenewedContext)->Arg(1)->Unit(benchmark::kMicrosecond);

// A fresh context and a driver script requiring the uploaded modules: those
// are compiled from their text in every heap.
void BM_FreshContextWithUploadedModules(benchmark::State& state) {
  setCache(state);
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
BENCHMARK(BM_FreshContextWithUploadedModules)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The built-in path a JSON request takes: a fresh context, the task script
// and its modules, and the task's execute; with the memory the context holds
// after the task.
void BM_FreshTaskContextBuiltIn(benchmark::State& state) {
  setCache(state);
  installSyntheticCatalogue();
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = heapInUse();
    auto context = ScriptContext::make(nullptr, L"/nonexistent", Context::None);
    std::wstring result;
    bool user = false;
    bool shift = false;
    context->callJsonScript(L"benchTask", L"{}", result, user, shift);
    bytes = heapInUse() - before;
    benchmark::DoNotOptimize(result);
  }
  state.counters["context_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FreshTaskContextBuiltIn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The built-in modules alone, required by a driver script (no task script).
void BM_FreshContextWithBuiltInModules(benchmark::State& state) {
  setCache(state);
  installSyntheticCatalogue();
  for (auto _ : state) {
    auto context = ScriptContext::make(nullptr, L"/nonexistent", Context::None);
    std::wstring result;
    context->execScript(L"for (var m = 0; m < 8; m++) require('plix10_bench_m' + m); return 1;", L"", result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_FreshContextWithBuiltInModules)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
