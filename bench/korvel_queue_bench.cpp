// One request's whole cycle through the web server's queue (add three
// tasks, take, start, finish each task, finish, read the results) per
// second on an empty database and on one holding 10,000 finished requests,
// and the construction (vacuum included) of the larger file.
#include <benchmark/benchmark.h>

#include "bench/korvel_bench_support.h"
#include "korvel/pkg/storage/construction.h"
#include "services/platform/folders.h"

namespace {

using namespace KorvelBench;
using Korvel::Common::Request;

Request threeTasks(int64_t serial) {
  Request request;
  request.UUID = "cycle-" + std::to_string(serial);
  request.RequestBodyString = R"([{"type":"openShift"},{"type":"sell"},{"type":"closeShift"}])";
  request.RequestBodyJson = Json::Value(Json::arrayValue);
  for (const char* type : {"openShift", "sell", "closeShift"}) {
    Json::Value task;
    task["type"] = type;
    request.RequestBodyJson.append(task);
  }
  return request;
}

void BM_RequestCycle(benchmark::State& state) {
  ScratchFolder folder("cycle-" + std::to_string(state.range(0)));
  auto storage = freshStorage(folder.path() / "web.s3db");
  Korvel::Common::Device device = Korvel::Common::DefaultDevice();
  device.ID = "KKT";
  (void)storage->AddDevice(device);
  addFinishedRequests(*storage, static_cast<int>(state.range(0)));
  int64_t serial = 0;
  for (auto _ : state) {
    bool ok = storage->AddRequest("KKT", threeTasks(serial++)).ok();
    auto request = storage->GetFirstRequest("KKT");
    ok = ok && request.ok() && !storage->StartRequest(*request);
    for (int64_t task = 0; ok && task < 3; ++task)
      ok = !storage->FinishTask(*request, task, Korvel::Common::StatusReady, R"({"ok":true})");
    ok = ok && !storage->FinishRequest(*request) && storage->GetRequestResult(*request).ok();
    if (!ok) state.SkipWithError("cycle failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RequestCycle)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConstructionOfTheLargerFile(benchmark::State& state) {
  ScratchFolder folder("construction");
  const auto data = folder.path() / "data";
  std::filesystem::create_directories(data / "storage");
  auto storage = freshStorage(data / "storage" / "web.s3db");
  addFinishedRequests(*storage, 10000);
  const Plix10::Services::FixedFolders folders(folder.path() / "machine");
  (void)Korvel::Storage::NewSqlite3(data, "web.s3db", folders);  // the one-time take-over, outside the measure
  for (auto _ : state) benchmark::DoNotOptimize(Korvel::Storage::NewSqlite3(data, "web.s3db", folders));
}
BENCHMARK(BM_ConstructionOfTheLargerFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
