// The endpoint logger: entries per second at info level to the rotating
// file writer, from one thread and from four, and the cost of an entry below
// the minimum level, which must encode nothing.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "nox/noxa/logger/logger.h"

namespace {

std::filesystem::path benchFolder() {
  const char* root = std::getenv("TMPDIR");
  auto folder = std::filesystem::path(root ? root : "/tmp") / ("nox-logger-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

Nox::Logging::Logger& fileLogger() {
  static Nox::Logging::Logger logger(
      {Nox::Logging::withFile((benchFolder() / "noxa.log").string()), Nox::Logging::withLimits(50, 3, 1)});
  return logger;
}

void BM_InfoToRotatingFile(benchmark::State& state) {
  auto& logger = fileLogger();
  for (auto _ : state) logger.Info().str("topic", "****/stat").integer("attempt", 3).msg("Отправка статистики");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InfoToRotatingFile)->Threads(1)->Threads(4)->UseRealTime();

void BM_DebugBelowMinimum(benchmark::State& state) {
  auto& logger = fileLogger();
  for (auto _ : state) logger.Debug().str("topic", "****/stat").integer("attempt", 3).msg("Отправка статистики");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DebugBelowMinimum);

}  // namespace
