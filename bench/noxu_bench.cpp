// The update service's heavy paths: every validity check of a cached
// installer digests the whole installers folder (which keeps every
// installer ever downloaded), and installers arrive as full downloads.
#include <cstdlib>
#include <fstream>

#include <benchmark/benchmark.h>

#include "nox/noxu/client/rest/otaclient/ota_client.h"
#include "nox/noxu/client/rest/otaclient/update_server_for_tests.h"
#include "nox/noxu/helpers/cache_files.h"

namespace {

// 64 MiB per file, so one pass over the five files digests 320 MiB.
constexpr size_t kFileSize = 64u << 20;
constexpr int kFiles = 5;

// Returns an empty folder, deleting whatever an earlier run left under that name. An unset or
// empty variable falls back to "bench-tmp" under the working directory.
std::filesystem::path benchFolder(const char* name) {
  const char* root = std::getenv("PLIX_TEST_TMP");
  auto folder = std::filesystem::path(root && *root ? root : "bench-tmp") / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string payload(size_t size) {
  std::string bytes(size, '\0');
  // Multiplying and shifting gives varied bytes that are the same on every run: index 0 gives
  // 0x00, 1 gives 0xBB, 2 gives 0x77.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  return bytes;
}

void CacheFileListMd5(benchmark::State& state) {
  const auto folder = benchFolder("noxu-bench-cache");
  const std::string bytes = payload(kFileSize);
  for (int i = 0; i < kFiles; ++i)
    std::ofstream(folder / ("installer-" + std::to_string(i) + ".exe"), std::ios::binary) << bytes;
  for (auto _ : state) {
    auto list = Nox::Noxu::Helpers::GetCacheFileList(folder, Nox::Noxu::Helpers::kHashMd5);
    // The count is checked too, since a list that missed a file would make the reported throughput
    // too high.
    if (!list.ok() || list->size() != kFiles) state.SkipWithError("digest failed");
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * static_cast<int64_t>(kFileSize));
  std::filesystem::remove_all(folder);
}
BENCHMARK(CacheFileListMd5)->Unit(benchmark::kMillisecond)->UseRealTime();

void FullDownloadOverLoopbackHttps(benchmark::State& state) {
  const auto folder = benchFolder("noxu-bench-download");
  Nox::Noxu::Testing::UpdateServer server(folder);
  // The file is registered before the loop, so generating its contents is not timed.
  server.file("/files/noxa-setup.exe", payload(kFileSize));
  Nox::Noxu::Config::Settings settings;
  settings.OTA.URL = server.baseUrl();
  // Log output is discarded, keeping terminal writes out of the measurement.
  Nox::Logging::Logger log({Nox::Logging::withStandardError(Nox::Logging::discardWriter())});
  Nox::Noxu::OtaClient::Client client(settings, "", "", log);
  const auto target = folder / "noxa-setup.exe";
  for (auto _ : state) {
    // A result that tests true is an error here. Each iteration downloads to the same target path.
    if (client.GetFile(Plix10::Services::Context(), server.url("/files/noxa-setup.exe"), target, 0))
      state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
  std::filesystem::remove_all(folder);
}
// Real time is used because the transfer includes waiting on the socket, which this thread's CPU
// time would leave out.
BENCHMARK(FullDownloadOverLoopbackHttps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
