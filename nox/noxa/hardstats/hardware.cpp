/*
 * Collects the hardware inventory from its sources and caches the two results separately. Each
 * getter takes the shared mutex, returns its cached copy while that is fresh, and otherwise
 * queries the sources one after another, logging those that fail. The new result is then stored
 * with its time and a copy returned. GetHardware provides the shared instance, with a cache time
 * of 30 minutes.
 */
#include "nox/noxa/hardstats/hardware.h"

#include "nox/noxa/hardstats/collectors.h"
#include "nox/noxa/hardstats/list_networks.h"
#include "services/platform/go_format.h"

namespace Nox::HardStats {

using Plix10::Services::Error;
using Plix10::Services::Result;

// Only a reference to the logger is kept, so it must outlive this object.
Hardware::Hardware(const Nox::Logging::Logger& log, std::chrono::seconds cacheDuration,
                   std::shared_ptr<Plix10::Services::TimeSource> time, std::shared_ptr<SystemStats> system,
                   std::shared_ptr<Nox::Serial::Enumerator::DeviceSource> devices,
                   std::shared_ptr<NetworkSource> network, NetworkQueries queries)
    : log_(log),
      cacheDuration_(cacheDuration),
      time_(std::move(time)),
      system_(std::move(system)),
      devices_(std::move(devices)),
      network_(std::move(network)),
      queries_(std::move(queries)) {}

// The comparison is strict: with 1800 s of cache time, a result aged 1799 s is still used and one
// aged 1800 s is collected again.
bool Hardware::fresh(Plix10::Services::TimeSource::TimePoint madeAt) const {
  return time_->now() - madeAt < cacheDuration_;
}

// Returns before building the message when debug output is off, which spares the time formatting.
void Hardware::logCacheUse(const char* operation, Plix10::Services::TimeSource::TimePoint madeAt) const {
  auto entry = log_.Debug();
  if (!entry.enabled()) return;
  entry.msg(std::string("Используем кэшированные данные для ") + operation +
            ". Время кэширования: " + Plix10::Services::formatRfc3339Local(madeAt, true));
}

// Text and error are joined as they are, so the caller's text must end with its own separator.
void Hardware::logFailure(const std::string& text, const Error& error) const {
  auto entry = log_.Error();
  if (entry.enabled()) entry.msg(text + Plix10::Services::errorText(error));
}

Result<HardwareList> Hardware::GetInstalledHardware() {
  // Held through the whole collection, so simultaneous callers wait and then share one result. The
  // mutex also covers the dynamic figures, so a slow collection of one kind delays the other.
  std::lock_guard lock(mu_);
  if (cachedInstalledInfo_ && fresh(cacheInstalledTimestamp_)) {
    logCacheUse("GetInstalledHardware", cacheInstalledTimestamp_);
    return *cachedInstalledInfo_;
  }
  HardwareList list;
  if (auto hid = listHIDPorts(*devices_))
    list.HidDevices = std::move(*hid);
  else
    logFailure("Ошибка получения HID устройств ", hid.error());
  if (auto ports = listComPorts(*devices_)) {
    list.UsbComDevices = std::move(ports->usb);
    list.ComDevices = std::move(ports->plain);
  } else {
    logFailure("Ошибка получения COM устройств ", ports.error());
  }
  if (auto networks = listNetworks(*network_, queries_))
    list.NetDevices = std::move(*networks);
  else
    logFailure("Ошибка получения NET устройств ", networks.error());
  if (auto ram = getInstalledRAM(*system_))
    list.RAM = *ram;
  else
    logFailure("Ошибка получения состояния RAM ", ram.error());
  if (Error error = getInstalledROM(*system_, list.ROM)) logFailure("Ошибка получения состояния ROM ", error);
  if (auto cpu = getInstalledCPU(*system_, list.Components))
    list.CpuModel = *cpu;
  else
    logFailure("Ошибка получения CPU ", cpu.error());
  // Must follow the network step, which fills NetDevices. "Ethernet 2" becomes the key
  // "NET_Ethernet 2"; of two devices with the same name the later one wins.
  for (const NetDevice& device : list.NetDevices) list.Components["NET_" + device.TypeConnection] = device.MAC;
  // Stored even when some sources failed, so an empty part stays empty until the cache time has
  // passed. The timestamp is taken after collecting, so the age excludes the time spent on it.
  cachedInstalledInfo_ = list;
  cacheInstalledTimestamp_ = time_->now();
  return list;
}

// Works like GetInstalledHardware but with its own cache and timestamp, so refreshing one does not
// refresh the other.
Result<HardwareDynamicInfo> Hardware::GetDynamicHardwareStat() {
  std::lock_guard lock(mu_);
  if (cachedDynamicInfo_ && fresh(cacheDynamicTimestamp_)) {
    logCacheUse("GetDynamicHardwareStat", cacheDynamicTimestamp_);
    return *cachedDynamicInfo_;
  }
  HardwareDynamicInfo info;
  if (auto uptime = system_->uptimeSeconds())
    info.UptimeInSeconds = *uptime;
  else
    logFailure("ошибка получения информации о времени работы системы: ", uptime.error());
  if (auto ram = getInstalledRAM(*system_))
    info.RAM = *ram;
  else
    logFailure("ошибка получения состояния RAM: ", ram.error());
  if (Error error = getInstalledROM(*system_, info.ROM)) logFailure("ошибка получения состояния ROM: ", error);
  if (auto networks = listNetworks(*network_, queries_))
    info.NetDevices = std::move(*networks);
  else
    logFailure("ошибка получения состояния сетевых интерфейсов ", networks.error());
  // A load that cannot be measured is reported as none, without a line.
  auto load = system_->cpuLoadSinceLastCall();
  // Only the first figure is used, cut to a whole number: 37.9 becomes 37. The test for a positive
  // value also keeps a negative one from the unsigned conversion.
  if (!load.empty() && load.front() > 0) info.CpuLoad = static_cast<uint64_t>(load.front());
  cachedDynamicInfo_ = info;
  cacheDynamicTimestamp_ = time_->now();
  return info;
}

Hardware& GetHardware(const Nox::Logging::Logger& log) {
  // Built once, even with simultaneous first calls; the logger passed by later calls is ignored.
  static Hardware hardware(log, std::chrono::seconds(1800), Plix10::Services::systemTime(), makeSystemStats(),
                           Nox::Serial::Enumerator::makeSystemDeviceSource(), makeSystemNetworkSource(),
                           NetworkQueries(Plix10::Services::systemCommandRunner(), Plix10::Services::Context()));
  return hardware;
}

}  // namespace Nox::HardStats
