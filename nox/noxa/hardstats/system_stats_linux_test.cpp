#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "nox/noxa/hardstats/hardware.h"
#include "nox/noxa/hardstats/system_stats.h"
#include "services/testkit/test_folder.h"

namespace Nox::HardStats {
namespace {

namespace fs = std::filesystem;

TEST(ProcSystemStats, ReadsTheProcFiles) {
  fs::path proc = Plix10::Services::Testing::freshTestFolder("proc");
  std::ofstream(proc / "meminfo") << "MemTotal:       16318412 kB\nMemFree:  100 kB\nMemAvailable:    8000000 kB\n";
  std::ofstream(proc / "mounts") << "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n"
                                    "/dev/sdb1 /media/my\\040disk vfat rw 0 0\n/dev/sda1 /bind ext4 rw 0 0\n";
  std::ofstream(proc / "cpuinfo")
      << "processor\t: 0\nmodel name\t: Test CPU 3000\n\nprocessor\t: 1\nmodel name\t: Test CPU 3000\n";
  std::ofstream(proc / "uptime") << "93784.56 300000.00\n";
  std::ofstream(proc / "stat") << "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3\n";

  // The reading the source starts from: 100 busy of 500, taken earlier.
  auto system = makeSystemStats(proc.string(), CpuTimes{100, 500});
  auto memory = system->memory();
  ASSERT_TRUE(memory.ok());
  EXPECT_EQ(memory->total, 16318412ull * 1024);
  EXPECT_EQ(memory->available, 8000000ull * 1024);

  auto partitions = system->partitions();
  ASSERT_TRUE(partitions.ok());
  ASSERT_EQ(partitions->size(), 2u);
  EXPECT_EQ((*partitions)[0].device, "/dev/sda1");
  EXPECT_EQ((*partitions)[0].mountPoint, "/");
  EXPECT_EQ((*partitions)[1].mountPoint, "/media/my disk");

  auto processors = system->processors();
  ASSERT_TRUE(processors.ok());
  ASSERT_EQ(processors->size(), 2u);
  EXPECT_EQ((*processors)[0].model, "Test CPU 3000");

  EXPECT_EQ(*system->uptimeSeconds(), 93784u);

  // The first load is against the first reading: 100 more busy of 500
  // more in all; then 200 more busy of 300 more.
  auto sinceStart = system->cpuLoadSinceLastCall();
  ASSERT_EQ(sinceStart.size(), 1u);
  EXPECT_DOUBLE_EQ(sinceStart[0], 20.0);
  std::ofstream(proc / "stat") << "cpu  250 0 150 750 150 0 0 0 0 0\n";
  auto load = system->cpuLoadSinceLastCall();
  ASSERT_EQ(load.size(), 1u);
  EXPECT_DOUBLE_EQ(load[0], 100.0 * 200 / 300);

  // Counters that did not move give nothing; so does a source without a
  // first reading whose counters cannot be read.
  EXPECT_TRUE(system->cpuLoadSinceLastCall().empty());
  fs::remove(proc / "stat");
  EXPECT_FALSE(readCpuTimes(proc.string()));
  EXPECT_TRUE(makeSystemStats(proc.string(), std::nullopt)->cpuLoadSinceLastCall().empty());

  std::ofstream(proc / "meminfo") << "MemTotal: 1 kB\n";
  EXPECT_FALSE(system->memory().ok());
  fs::remove(proc / "uptime");
  EXPECT_FALSE(system->uptimeSeconds().ok());
}

// The running system's first load covers the time since the program
// started, however late the source is made.
TEST(ProcSystemStats, TheFirstLoadIsMeasuredFromTheProgramStart) {
  const auto start = programStartCpuTimes();
  ASSERT_TRUE(start);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const auto now = readCpuTimes("/proc");
    ASSERT_TRUE(now);
    if (now->total > start->total) break;
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the processors' counters did not move";
    std::this_thread::yield();
  }
  auto fresh = makeSystemStats();
  EXPECT_EQ(fresh->cpuLoadSinceLastCall().size(), 1u);
}

// The test machine's own figures: sane, never exact.
TEST(ProcSystemStats, TheRunningSystemGivesSaneFigures) {
  // The process-wide inventory keeps the first caller's logger for good.
  static Nox::Logging::Logger log;
  Hardware& hardware = GetHardware(log);
  auto installed = hardware.GetInstalledHardware();
  ASSERT_TRUE(installed.ok());
  EXPECT_GT(installed->RAM.Total, 0u);
  EXPECT_LE(installed->RAM.Free, installed->RAM.Total);
  for (const auto& [device, usage] : installed->ROM) {
    EXPECT_TRUE(device.starts_with("/dev/")) << device;
    EXPECT_LE(usage.Free, usage.Total) << device;
  }
  EXPECT_EQ(installed->Components.count("cpu"), installed->CpuModel.empty() ? 0u : 1u);
#if defined(__x86_64__)
  // A known processor model gives a cpu component of 16 characters.
  const auto cpu = installed->Components.find("cpu");
  EXPECT_EQ(cpu == installed->Components.end() ? 0u : cpu->second.size(), installed->CpuModel.empty() ? 0u : 16u);
#endif
  // Every Linux machine has a loopback, without a hardware address.
  bool loopback = false;
  for (const NetDevice& device : installed->NetDevices) {
    EXPECT_EQ(installed->Components["NET_" + device.TypeConnection], device.MAC);
    if (device.TypeConnection == "lo") {
      loopback = true;
      EXPECT_EQ(device.MAC, "");
    }
    for (const auto& config : device.IPConfig) EXPECT_TRUE(config.IsDhcp) << "no shell here: the failed query's answer";
  }
  EXPECT_TRUE(loopback);
  auto dynamic = hardware.GetDynamicHardwareStat();
  ASSERT_TRUE(dynamic.ok());
  EXPECT_GT(dynamic->UptimeInSeconds, 0u);
  EXPECT_LE(dynamic->CpuLoad, 100u);
}

}  // namespace
}  // namespace Nox::HardStats
