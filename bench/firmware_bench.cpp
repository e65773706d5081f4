// Firmware: decoding a cached 2 MiB image (AES-256-CBC, then inflation), and
// a boot-loader load of 256 KiB into the in-process simulated register that
// answers at once, reported per 256-byte block. On the wire a block takes
// about 23 ms at 115200 baud; the driver's share should stay far below 1 %.
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/simulated_register_bench.h"
#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/protocol5/startup/firmware_image_codec.h"
#include "tools/p5sim/firmware_loading.h"

namespace {

using namespace Plix10::FiscalPrinter::Quen;

UpdaterKey benchKey() {
  UpdaterKey key;
  for (size_t i = 0; i < key.key.size(); ++i) key.key[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < key.iv.size(); ++i) key.iv[i] = static_cast<uint8_t>(i * 11);
  return key;
}

// Machine code compresses to about half: runs of repeated bytes between
// stretches of varied ones.
std::vector<uint8_t> firmwareLike(size_t size) {
  std::vector<uint8_t> image(size);
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245 + 12345;
    image[i] = (i / 32) % 2 ? static_cast<uint8_t>(state >> 24) : static_cast<uint8_t>(i / 512);
  }
  return image;
}

void BM_GetFwDecode2MiB(benchmark::State& state) {
  const std::vector<uint8_t> file = encodeFirmwareImage(firmwareLike(2u << 20), benchKey());
  std::vector<uint8_t> image;
  for (auto _ : state) {
    if (!decodeFirmwareImage(file, benchKey(), image)) state.SkipWithError("the image did not decode");
    benchmark::DoNotOptimize(image.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (2 << 20));
}
BENCHMARK(BM_GetFwDecode2MiB)->Unit(benchmark::kMillisecond);

void BM_BootLoaderLoad256KiB(benchmark::State& state) {
  LinkTest::ModelDevice rig;
  P5Sim::attachBootLoader(rig.reg, rig.model);
  rig.model.with([](P5Sim::RegisterState& s) { s.firmwareLoading.boot.length = 1u << 20; });
  Quen50FiscalPrinter& device = rig.start(LinkTest::Wire::InProcess, 69);
  device.setFirmwareTimings(FirmwareTimings::scaled(100000));
  const std::vector<uint8_t> image = firmwareLike(256u << 10);
  const double blocks = static_cast<double>(image.size() / 256);
  double cpuMicros = 0, wallMicros = 0;
  for (auto _ : state) {
    rig.model.with([](P5Sim::RegisterState& s) { s.firmwareLoading.boot.writes.clear(); });
    const double cpuBefore = BenchSupport::threadCpuMicros();
    const auto wallBefore = std::chrono::steady_clock::now();
    device.doFlashFirmware(image, 0, false);
    cpuMicros += BenchSupport::threadCpuMicros() - cpuBefore;
    wallMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wallBefore).count();
  }
  // The simulated register answers on the calling thread: both figures
  // include its share, so the driver's own is below them.
  const double written = blocks * static_cast<double>(state.iterations());
  state.counters["wall_us_per_block"] = wallMicros / written;
  state.counters["cpu_us_per_block"] = cpuMicros / written;
}
BENCHMARK(BM_BootLoaderLoad256KiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
