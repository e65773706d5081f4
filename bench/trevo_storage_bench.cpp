// The Trevo task queue on a file of 10,000 tasks, opened per operation as
// the services use it, and a read of the shared settings file (lock, YAML,
// two protected values).
#include <unistd.h>

#include <filesystem>

#include <benchmark/benchmark.h>

#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/settings/config_lock.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/storage/sqlite_storage.h"

namespace {

namespace fs = std::filesystem;

// Times reads against a prepared SQLite task queue and against a settings file, both in temporary
// folders. The two queue benchmarks share one Queue, filled on first use, and only read through it
// inside their loops; the settings benchmark writes its own file once and then times the reads.
// The sink here drops log lines, so writing them out adds nothing to the times.
class QuietSink : public Trevo::Log::Sink {
 public:
  void write(Trevo::Log::Level, std::string_view) override {}
};

// The process id keeps concurrent runs apart, and an existing folder of that name is emptied
// first, so each set-up starts without old data.
fs::path benchFolder(const char* name) {
  const auto folder = fs::temp_directory_path() / ("trevo-bench-" + std::to_string(::getpid())) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

struct Queue {
  Queue() {
    Trevo::Log::setSink(std::make_shared<QuietSink>());
    folder = benchFolder("queue");
    storage = Trevo::Storage::NewSqlite3(folder / "updater_db.sqlite3");
    // 100 transactions of 100 tasks; the oldest half finished.
    for (int64_t tx = 1; tx <= 100; ++tx) {
      Trevo::Tasks::Transaction transaction;
      transaction.transactionId = tx;
      transaction.process = Trevo::Tasks::TaskBlock{};
      for (int64_t n = 0; n < 100; ++n) {
        Trevo::Tasks::Task task;
        task.taskId = tx * 1000 + n;
        // Ids leave gaps between transactions: transaction 50 holds 50000 to 50099, and
        // transaction 51 starts at 51000. The bound 50 * 1000 + 999 = 50999 below falls in that
        // gap.
        task.method = "__log";
        task.params["n"] = static_cast<Json::Int64>(n);
        transaction.process->tasks.push_back(task);
      }
      (void)storage->AddTransaction(transaction);
    }
    const auto finished = storage->GetTasks(0, 50 * 1000 + 999);
    for (const auto& task : *finished) (void)Trevo::Tasks::WriteResult(*storage, task, std::nullopt, nullptr);
  }
  // Removes the whole per-process folder, the settings benchmark's included, not just "queue".
  ~Queue() { fs::remove_all(folder.parent_path()); }
  fs::path folder;
  std::shared_ptr<Trevo::Storage::Sqlite3> storage;
};

Queue& queue() {
  // Built on the first call, which both benchmarks make before their loops, so the filling is not
  // timed.
  static Queue made;
  return made;
}

void GetNextTransaction(benchmark::State& state) {
  auto& q = queue();
  for (auto _ : state) {
    auto next = q.storage->GetNextTransaction();
    benchmark::DoNotOptimize(next);
  }
}
BENCHMARK(GetNextTransaction)->Unit(benchmark::kMillisecond);

void GetTasksFullInfoPage(benchmark::State& state) {
  auto& q = queue();
  for (auto _ : state) {
    Trevo::Tasks::PaginationInfo page{100, 50, 0};
    auto tasks = q.storage->GetTasksFullInfo(page);
    benchmark::DoNotOptimize(tasks);
  }
}
BENCHMARK(GetTasksFullInfoPage)->Unit(benchmark::kMillisecond);

void GetSettings(benchmark::State& state) {
  const auto folder = benchFolder("settings");
  // Set before the first write, so that the settings calls take their locks inside the benchmark's
  // folder.
  Trevo::Settings::setConfigLockFolder(folder / "locks");
  const std::string file = (folder / "config.yaml").string();
  auto settings = Trevo::Settings::defaultSettings();
  settings.client = {"token-value", "login", "password-value"};
  (void)Trevo::Settings::SetSettings(file, settings);
  for (auto _ : state) {
    auto read = Trevo::Settings::GetSettings(file);
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(GetSettings)->Unit(benchmark::kMillisecond);

}  // namespace
