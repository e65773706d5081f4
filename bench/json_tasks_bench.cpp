// The floor under every JSON task: libplix_process_json with method-call
// tasks of 10 parameters on the recording device (no device latency), one
// task and an array of 10, with the default log configuration (FiscalPrinter
// at INFO into the log file) and with the log switched off; and the two
// pieces of a task's own work, reading the task text into a method call and
// writing a 10-value result (the difference between a call answered with 10
// outputs and one answered with none).
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/log_modes.h"
#include "driver/capi/libplix10.h"
#include "driver/frame/recording_device_test_util.h"
#include "driver/params/json_reader.h"
#include "driver/scripts/json_tasks.h"
#include "driver/scripts/method_call.h"
#include "driver/utils/encodings.h"

namespace {

using BenchLog::LogMode;

const std::filesystem::path& benchFolder() { return BenchLog::benchFolder("plix_json_tasks_bench"); }

// One method-call task of 10 parameters of the four common kinds.
std::wstring methodCallTask() {
  std::wstring params;
  for (int i = 0; i < 10; ++i) {
    if (i) params += L",";
    const int id = 65600 + i;
    switch (i % 4) {
      case 0:
        params += L"{\"id\":" + std::to_wstring(id) + L",\"type\":0,\"value\":" + std::to_wstring(i) + L"}";
        break;
      case 1:
        params += L"{\"id\":" + std::to_wstring(id) + L",\"type\":1,\"value\":12.5}";
        break;
      case 2:
        params += L"{\"id\":" + std::to_wstring(id) + L",\"type\":2,\"value\":true}";
        break;
      default:
        params += L"{\"id\":" + std::to_wstring(id) + L",\"type\":3,\"value\":\"Товар №1\"}";
        break;
    }
  }
  return L"{\"type\":\"methodCall\",\"methodName\":\"libplix_query_data\",\"params\":[" + params + L"]}";
}

std::wstring taskArray(int count) {
  std::wstring tasks = L"[";
  for (int i = 0; i < count; ++i) tasks += (i ? L"," : L"") + methodCallTask();
  return tasks + L"]";
}

// The scenario answers queryDeviceData with `outputs` values.
std::string scenario(int outputs) {
  std::string list;
  for (int i = 0; i < outputs; ++i)
    list += (i ? "," : "") + std::string("{\"id\":") + std::to_string(65700 + i) + ",\"type\":3,\"value\":\"Смена\"}";
  return "{\"answers\":[{\"operation\":\"queryDeviceData\",\"outputs\":[" + list + "]}]}";
}

// One opened handle on the recording device for the whole run.
struct Bench {
  Bench() {
    benchFolder();
    Plix10::FiscalPrinter::Tasks::registerJsonTasks();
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

void runRequests(benchmark::State& state, int tasks, int outputs) {
  const LogMode mode = static_cast<LogMode>(state.range(0));
  Bench& b = bench();
  BenchLog::configure(benchFolder(), mode);
  b.device.recorder.setScenario(Plix10::FiscalPrinter::Testing::Scenario::fromJson(scenario(outputs)));
  const std::wstring request = tasks == 1 ? methodCallTask() : taskArray(tasks);
  int n = 0;
  for (auto _ : state) {
    libplix_set_param_str(b.handle, LIBPLIX_PARAM_JSON_DATA, request.c_str());
    if (libplix_process_json(b.handle) != 0) state.SkipWithError("the request failed");
    if ((++n & 255) == 0) b.device.recorder.clear();  // the record is the test device's, not the driver's
  }
  b.device.recorder.clear();
  state.counters["us_per_task"] = benchmark::Counter(static_cast<double>(state.iterations()) * tasks,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * tasks);
  state.SetLabel(BenchLog::label(mode));
}

void BM_OneMethodCallTask(benchmark::State& state) { runRequests(state, 1, 0); }
BENCHMARK(BM_OneMethodCallTask)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TenMethodCallTasks(benchmark::State& state) { runRequests(state, 10, 0); }
BENCHMARK(BM_TenMethodCallTasks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OneMethodCallTaskWithTenOutputs(benchmark::State& state) { runRequests(state, 1, 10); }
BENCHMARK(BM_OneMethodCallTaskWithTenOutputs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Reading the task text alone, through the guarded reader.
void BM_ReadTaskText(benchmark::State& state) {
  const std::string text = Plix10::Utils::Encodings::wstr_to_utf8(methodCallTask());
  for (auto _ : state) {
    Json::Value root;
    benchmark::DoNotOptimize(Plix10::Utils::JsonUtils::readJson(text, root));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadTaskText)->Unit(benchmark::kMicrosecond);

// Reading the task text and the method call's parameters: no driver call.
void BM_ParseMethodCallTask(benchmark::State& state) {
  const std::string text = Plix10::Utils::Encodings::wstr_to_utf8(methodCallTask());
  for (auto _ : state) {
    Json::Value root;
    Plix10::Utils::JsonUtils::readJson(text, root);
    Plix10::FiscalPrinter::Tasks::MethodCall task;
    task.parse(root, false);
    benchmark::DoNotOptimize(task);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseMethodCallTask)->Unit(benchmark::kMicrosecond);

}  // namespace
