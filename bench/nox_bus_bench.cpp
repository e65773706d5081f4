// The endpoint agent's bus and storage: parameter reads answered by the
// real store handler over the encrypted LMDB file, from one caller and from
// eight; a storage Get of a small sealed value beside a Put (one commit
// each); and the threads of asynchronous deliveries, which must all be gone
// (and their memory with them) once the deliveries have ended.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"

namespace {

using namespace std::chrono_literals;
namespace Topics = Nox::Bus::Topics;

// Measures parameter reads, sealed Get and sealed Put on one shared Agent, built at first use and
// kept until the process exits. The delivery benchmark makes a bus of its own, so its count holds
// only its own tasks. The folder name carries the process id: each call in a run gives the same
// path, and runs side by side keep apart.
std::filesystem::path benchFolder() {
  const char* root = std::getenv("TMPDIR");
  auto folder = std::filesystem::path(root ? root : "/tmp") / ("nox-bus-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

std::shared_ptr<Nox::Logging::Logger> quietLogger() {
  auto logger = std::make_shared<Nox::Logging::Logger>(
      std::vector<Nox::Logging::Option>{Nox::Logging::withStandardError(Nox::Logging::discardWriter())});
  logger->SetLevel(3);
  return logger;
}

struct Agent {
  Agent() {
    auto folders = std::make_shared<Plix10::Services::FixedFolders>(benchFolder());
    cnf = Nox::Config::NewConfig(std::make_shared<Nox::Config::DefaultProvider>(folders), benchFolder() / "config.yml",
                                 {folders});
    st = *Nox::Storage::NewBoltStorage((benchFolder() / "storage.db").string(), {"sessions", "tasks"});
    st->SetSecretKey("tilvarop");
    bus = Nox::Bus::NewEventBus(log);
    app = std::make_shared<Nox::App::ServiceApp>(cnf, st, log);
    app->subscribe(bus);
    // Published only after subscribe, so that the app's handler is there to take it; the read
    // benchmark compares each answer with this exact text.
    bus->Publish(Topics::kParamWrite, Nox::Bus::Param{"token", Json::Value("a-token-of-some-length")});
  }
  // Deliveries still running may use the storage, so they get up to 60 seconds to end before it
  // closes; the folder goes last, once the storage in it is closed.
  ~Agent() {
    bus->waitForDeliveries(std::chrono::milliseconds(60000));
    st->Close();
    std::filesystem::remove_all(benchFolder());
  }

  // Initialized before the constructor's body runs, which hands it to both the bus and the app.
  std::shared_ptr<Nox::Logging::Logger> log = quietLogger();
  std::shared_ptr<Nox::Config::IConfig> cnf;
  std::shared_ptr<Nox::Storage::IStorage> st;
  std::shared_ptr<Nox::Bus::EventBus> bus;
  std::shared_ptr<Nox::App::ServiceApp> app;
};

Agent& agent() {
  static Agent shared;
  return shared;
}

void BM_ParamReadRoundTrip(benchmark::State& state) {
  auto& a = agent();
  const std::function<Nox::Bus::Param(const std::string&)> build = [](const std::string&) {
    return Nox::Bus::Param{"token", {}};
  };
  for (auto _ : state) {
    auto answer = a.bus->CallWithResponse(Topics::kParamRequest, Topics::kParamResponse, build, 3s);
    if (!answer.ok() || answer->Value.asString() != "a-token-of-some-length") state.SkipWithError("no answer");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParamReadRoundTrip)->Threads(1)->Threads(8)->UseRealTime();

void BM_StorageGetSealed(benchmark::State& state) {
  auto& a = agent();
  for (auto _ : state) benchmark::DoNotOptimize(a.st->Get({"common", "token"}, true));
}
// The repetitions give the median beside the mean.
BENCHMARK(BM_StorageGetSealed)->Repetitions(5);

void BM_StoragePutSealed(benchmark::State& state) {
  auto& a = agent();
  // The same key is rewritten each time, so the number of entries stays constant however many
  // iterations run.
  for (auto _ : state) benchmark::DoNotOptimize(a.st->Put({"common", "bench"}, "\"a-value-of-some-length\"", {}, true));
}
BENCHMARK(BM_StoragePutSealed);

// The kernel keeps one entry here per thread of the process, the main one included, so a
// single-threaded process gives 1.
long threadCount() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
}

// Skips the six characters of the label; atol then passes over the blanks and stops at the unit,
// so "VmRSS:  5120 kB" gives 5120. Without such a line the result is 0.
long residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

void BM_AsyncDeliveryThreads(benchmark::State& state) {
  auto bus = Nox::Bus::NewEventBus(quietLogger());
  std::atomic<long> delivered{0};
  bus->Subscribe(Topics::kTaskWrite,
                 std::function<void(const Nox::Bus::Task&)>([&](const Nox::Bus::Task&) { ++delivered; }));
  // Both baselines are taken with the bus and its subscriber already in place, so the growth
  // leaves out their setup.
  const auto threadsBefore = threadCount();
  const auto residentBefore = residentKiB();
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i)
      bus->Publish(Topics::kTaskWrite, Nox::Bus::Task{"t", "accepted", "", 1, "data", ""});
    // Inside the timed loop, so the time covers the deliveries' work and not just the publishing.
    bus->waitForDeliveries(std::chrono::milliseconds(60000));
  }
  // A detached thread leaves the task list a moment after its function ends.
  for (int i = 0; i < 2000 && threadCount() != threadsBefore; ++i) usleep(1000);
  // The loop above stops as soon as the count is back at the baseline, or after 2000 sleeps of 1
  // ms, about two seconds; threads still left then show up here.
  state.counters["thread_growth"] = static_cast<double>(threadCount() - threadsBefore);
  state.counters["rss_growth_KiB"] = static_cast<double>(residentKiB() - residentBefore);
  state.counters["deliveries"] = static_cast<double>(delivered.load());
}
BENCHMARK(BM_AsyncDeliveryThreads)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
