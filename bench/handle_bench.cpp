// Creating and destroying driver handles through the registry, and the
// resident memory that one idle handle costs.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "driver/background/background_services.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/handles.h"

namespace {

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// 1,000 handles made, then all destroyed; the first one starts the log poll
// and the last one stops it, as for an application.
void createDestroy1000(benchmark::State& state) {
  std::vector<Plix10::FiscalPrinter::FiscalPrinterHandle*> made;
  made.reserve(1000);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) made.push_back(Plix10::handles().create(L"bench", false));
    for (auto* handle : made) Plix10::handles().destroy(handle);
    made.clear();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_CreateDestroy1000Handles(benchmark::State& state) { createDestroy1000(state); }
BENCHMARK(BM_CreateDestroy1000Handles)->Unit(benchmark::kMillisecond);

// The same with the background services bound and the assistant link on (no
// program listens): each handle starts and stops its link thread.
void BM_CreateDestroy1000HandlesWithLink(benchmark::State& state) {
  Plix10::Background::bindBackgroundServices();
  const char* saved = std::getenv("VKD10_AO_CONFIG");
  const std::string restore = saved ? saved : "";
  unsetenv("VKD10_AO_CONFIG");
  createDestroy1000(state);
  if (saved) setenv("VKD10_AO_CONFIG", restore.c_str(), 1);
  Plix10::FiscalPrinter::setHandleBackgroundServices(nullptr, nullptr);
}
BENCHMARK(BM_CreateDestroy1000HandlesWithLink)->Unit(benchmark::kMillisecond);

// Resident memory of idle handles: 1,000 held at once, the growth divided.
void BM_IdleHandleResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<Plix10::FiscalPrinter::FiscalPrinterHandle*> made;
    Plix10::handles().destroy(Plix10::handles().create(nullptr, false));  // first-use costs
    long before = residentKiB();
    for (int i = 0; i < 1000; ++i) made.push_back(Plix10::handles().create(nullptr, false));
    long after = residentKiB();
    state.counters["KiB_per_handle"] = static_cast<double>(after - before) / 1000.0;
    for (auto* handle : made) Plix10::handles().destroy(handle);
  }
}
BENCHMARK(BM_IdleHandleResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
