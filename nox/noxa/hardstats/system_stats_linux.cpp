// The figures of a Linux machine: /proc for memory, mounts, processor,
// uptime and load; statvfs for the partitions' usage.
#include <sys/statvfs.h>

#include "nox/noxa/hardstats/system_stats.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

namespace Nox::HardStats {

using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

// /proc files are read whole; none we read comes near this.
constexpr std::streamsize kMaxProcFileSize = 4 * 1024 * 1024;

Result<std::string> readProcFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return newError("open " + path + ": cannot read");
  std::string text(kMaxProcFileSize, '\0');
  in.read(text.data(), kMaxProcFileSize);
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// The x86 processor id as Windows shows it: CPUID leaf 1, EDX then EAX.
std::string processorId() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    char text[17];
    std::snprintf(text, sizeof text, "%08X%08X", edx, eax);
    return text;
  }
#endif
  return {};
}

std::optional<CpuTimes> readStat(const std::string& statPath) {
  auto text = readProcFile(statPath);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::string label;
  in >> label;
  if (label != "cpu") return std::nullopt;
  CpuTimes times;
  uint64_t idle = 0;
  uint64_t value = 0;
  // user nice system idle iowait irq softirq steal: idle and iowait are
  // the waiting part; guest times are already inside user and nice.
  for (int field = 0; field < 8 && in >> value; ++field) {
    times.total += value;
    if (field == 3 || field == 4) idle += value;
  }
  if (times.total == 0) return std::nullopt;
  times.busy = times.total - idle;
  return times;
}

class ProcSystemStats : public SystemStats {
 public:
  ProcSystemStats(std::string procRoot, std::optional<CpuTimes> firstReading)
      : root_(std::move(procRoot)), previous_(firstReading) {}

  Result<MemoryBytes> memory() override {
    auto text = readProcFile(root_ + "/meminfo");
    if (!text) return text.error();
    std::istringstream lines(*text);
    std::string key;
    uint64_t kib = 0;
    std::string unit;
    std::optional<uint64_t> total;
    std::optional<uint64_t> available;
    while (lines >> key >> kib) {
      std::getline(lines, unit);
      if (key == "MemTotal:")
        total = kib * 1024;
      else if (key == "MemAvailable:")
        available = kib * 1024;
    }
    if (!total || !available) return newError("meminfo: no MemTotal or MemAvailable");
    return MemoryBytes{*total, *available};
  }

  Result<std::vector<Partition>> partitions() override {
    auto text = readProcFile(root_ + "/mounts");
    if (!text) return text.error();
    std::vector<Partition> found;
    std::set<std::string> seen;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string device, mountPoint;
      if (!(fields >> device >> mountPoint)) continue;
      // Only block devices are partitions; a device mounted twice
      // (bind mounts) counts once, at its first mount point.
      if (!device.starts_with("/dev/") || !seen.insert(device).second) continue;
      found.push_back({device, unescapeMountPoint(mountPoint)});
    }
    return found;
  }

  Result<PartitionUsage> usage(const std::string& mountPoint) override {
    struct statvfs figures {};
    if (statvfs(mountPoint.c_str(), &figures) != 0) return newError("statvfs " + mountPoint + ": cannot read");
    return PartitionUsage{uint64_t(figures.f_blocks) * figures.f_frsize, uint64_t(figures.f_bfree) * figures.f_frsize};
  }

  Result<std::vector<Processor>> processors() override {
    auto text = readProcFile(root_ + "/cpuinfo");
    if (!text) return text.error();
    std::vector<Processor> found;
    std::istringstream lines(*text);
    std::string line;
    const std::string id = processorId();
    while (std::getline(lines, line)) {
      if (!line.starts_with("model name")) continue;
      auto colon = line.find(':');
      std::string model = colon == std::string::npos ? std::string() : line.substr(colon + 1);
      while (!model.empty() && model.front() == ' ') model.erase(0, 1);
      found.push_back({id, model});
    }
    return found;
  }

  Result<uint64_t> uptimeSeconds() override {
    auto text = readProcFile(root_ + "/uptime");
    if (!text) return text.error();
    double seconds = 0;
    std::istringstream in(*text);
    if (!(in >> seconds) || seconds < 0) return newError("uptime: unreadable");
    return static_cast<uint64_t>(seconds);
  }

  std::vector<double> cpuLoadSinceLastCall() override {
    std::lock_guard lock(mutex_);
    auto now = readCpuTimes(root_);
    if (!now) return {};
    auto before = previous_.value_or(CpuTimes{});
    previous_ = now;
    if (now->total <= before.total || now->busy < before.busy) return {};
    return {100.0 * double(now->busy - before.busy) / double(now->total - before.total)};
  }

 private:
  static bool isOctal(char c) { return c >= '0' && c <= '7'; }

  // /proc/mounts writes blanks and tabs in paths as octal escapes.
  static std::string unescapeMountPoint(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
          isOctal(text[i + 3])) {
        int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
        out += static_cast<char>(value);
        i += 3;
      } else {
        out += text[i];
      }
    }
    return out;
  }

  std::string root_;
  std::mutex mutex_;
  std::optional<CpuTimes> previous_;
};

// Read while the program starts, before anything else runs: the first
// load the agent reports covers its whole run so far, not the moment
// between the inventory's creation and its first use.
const std::optional<CpuTimes> kProgramStartCpuTimes = readCpuTimes("/proc");

}  // namespace

std::optional<CpuTimes> readCpuTimes(const std::string& procRoot) { return readStat(procRoot + "/stat"); }

std::optional<CpuTimes> programStartCpuTimes() { return kProgramStartCpuTimes; }

std::unique_ptr<SystemStats> makeSystemStats() { return makeSystemStats("/proc", programStartCpuTimes()); }

std::unique_ptr<SystemStats> makeSystemStats(std::string procRoot, std::optional<CpuTimes> firstReading) {
  return std::make_unique<ProcSystemStats>(std::move(procRoot), firstReading);
}

}  // namespace Nox::HardStats
