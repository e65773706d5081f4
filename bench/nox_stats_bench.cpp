// The statistics payloads: the static one from an inventory of 300 programs
// whose 1 MiB executables are read and hashed on every build, as on every
// static send; the dynamic one from the inventory's cache.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <benchmark/benchmark.h>

#include "nox/noxa/client/mqtt/stat/payloads.h"
#include "nox/noxa/softstats/reg_manager.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPrograms = 300;
const std::string kUninstall = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The executables live only as long as the benchmark: 300 MiB is not left behind.
class ExecutableFolder {
 public:
  ExecutableFolder() {
    const char* root = std::getenv("TMPDIR");
    path_ = fs::path(root ? root : "/tmp") / ("nox-stats-bench-" + std::to_string(getpid()));
    fs::create_directories(path_);
  }
  ~ExecutableFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

Nox::Logging::Logger& quietLogger() {
  static Nox::Logging::Logger logger;
  return logger;
}

void BM_StaticPayload300Programs(benchmark::State& state) {
  ExecutableFolder folder;
  auto registry = std::make_shared<Plix10::Services::FakeRegistry>();
  const std::string body(1 << 20, 'x');
  for (int i = 0; i < kPrograms; ++i) {
    std::string name = "Program " + std::to_string(i);
    fs::path exe = folder.path() / ("program" + std::to_string(i) + ".exe");
    std::ofstream(exe, std::ios::binary) << body << i;
    std::string key = kUninstall + "\\" + std::to_string(i);
    registry->setString(key, "DisplayName", name);
    registry->setString(key, "DisplayVersion", "1.0." + std::to_string(i));
    registry->setString(key, "Publisher", "Maker");
    registry->setString(key, "DisplayIcon", exe.string());
  }
  Nox::HardStats::HardwareList hardware;
  hardware.CpuModel = "bench CPU";
  hardware.RAM = {8192, 4096};
  for (auto _ : state) {
    Nox::SoftStats::RegManager manager(registry, quietLogger(), Nox::SoftStats::systemFileVersionReader(),
                                       [](const std::string&) { return std::string("AMD64"); });
    auto programs = manager.GetInstalledSoftware();
    std::string payload =
        Nox::Stat::buildStaticPayload({"auid", "appuid"}, std::chrono::system_clock::now(),
                                      Nox::SoftStats::OsInfo{"Windows", "", "", "", "x64"}, hardware, programs);
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_StaticPayload300Programs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DynamicPayloadFromCache(benchmark::State& state) {
  // The first build fills the cache; the measured ones are served from it.
  (void)Nox::Stat::GetDynamicData("auid", "appuid", quietLogger());
  for (auto _ : state) {
    auto payload = Nox::Stat::GetDynamicData("auid", "appuid", quietLogger());
    benchmark::DoNotOptimize(payload);
  }
}
BENCHMARK(BM_DynamicPayloadFromCache)->Unit(benchmark::kMicrosecond);

}  // namespace
