// What the open-per-operation discipline of the web server's storage costs:
// a device read and a device lock per second on a database of 10 devices,
// and one opening (pragmas and quick check) on files of about 1 MB and
// 50 MB.
#include <benchmark/benchmark.h>

#include "bench/korvel_bench_support.h"
#include "korvel/pkg/common/records.h"

namespace {

using namespace KorvelBench;

std::unique_ptr<Korvel::Storage::Sqlite3Storage> tenDevices(const ScratchFolder& folder) {
  auto storage = freshStorage(folder.path() / "web.s3db");
  for (int i = 0; i < 10; ++i) {
    Korvel::Common::Device device = Korvel::Common::DefaultDevice();
    device.ID = "KKT" + std::to_string(i);
    (void)storage->AddDevice(device);
  }
  return storage;
}

void BM_GetDevice(benchmark::State& state) {
  ScratchFolder folder("get-device");
  auto storage = tenDevices(folder);
  for (auto _ : state) {
    auto device = storage->GetDevice("KKT5", true);
    if (!device) state.SkipWithError("GetDevice failed");
    benchmark::DoNotOptimize(device);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetDevice)->UseRealTime();

void BM_SetLockId(benchmark::State& state) {
  ScratchFolder folder("set-lock");
  auto storage = tenDevices(folder);
  for (auto _ : state)
    if (storage->SetLockId("KKT5", "lock-uuid")) state.SkipWithError("SetLockId failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetLockId)->UseRealTime();

// One opening of a file of about the given size in MB.
void BM_Open(benchmark::State& state) {
  ScratchFolder folder("open-" + std::to_string(state.range(0)));
  auto storage = freshStorage(folder.path() / "web.s3db");
  // About 1.2 kB a request with its three results.
  addFinishedRequests(*storage, static_cast<int>(state.range(0) * 1024 * 1024 / 1200), 256);
  state.counters["file_MB"] =
      static_cast<double>(std::filesystem::file_size(folder.path() / "web.s3db")) / (1024.0 * 1024.0);
  for (auto _ : state) {
    auto connection = storage->open();
    if (!connection) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(connection);
  }
}
BENCHMARK(BM_Open)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
