/*
 * Runs the inventory against fake sources, a fake clock and a recorded log. The fixture shares the
 * fakes with the Hardware it builds, so a test can make a source fail or change its figures
 * between two calls. To see such a change, the test must first advance the clock past the cache
 * time. Sizes in the fakes sit just above or below whole MiB to show the rounding, and log lines
 * are counted to show which sources failed and when a cache was used.
 */
#include "nox/noxa/hardstats/hardware.h"

#include <gtest/gtest.h>

namespace Nox::HardStats {
namespace {

using Plix10::Services::Error;
using Plix10::Services::newError;
using Plix10::Services::Result;
using namespace std::chrono_literals;
using Nox::Serial::Enumerator::DeviceRecord;
using Nox::Serial::Enumerator::DeviceSet;

// The failing flag affects memory, partitions, processors and uptime; usage and the CPU load
// answer as before.
class FakeSystemStats : public SystemStats {
 public:
  Result<MemoryBytes> memory() override {
    // Counts memory() calls only, failed ones included. Each collection makes one, so an unchanged
    // count shows that the cache answered.
    ++reads;
    if (failing) return newError("no memory figures");
    return memoryBytes;
  }
  Result<std::vector<Partition>> partitions() override {
    if (failing) return newError("no partitions");
    // The four drives cover ordinary sizes, sizes below 1 MiB, an unreadable drive and one of size
    // zero.
    return std::vector<Partition>{{"C:", "C:\\"}, {"D:", "D:\\"}, {"E:", "E:\\"}, {"F:", "F:\\"}};
  }
  Result<PartitionUsage> usage(const std::string& mountPoint) override {
    // 512 MiB and 5 bytes rounds down to 512; one byte short of 3 MiB gives 2.
    if (mountPoint == "C:\\") return PartitionUsage{512ull * kBytesPerMiB + 5, 3 * kBytesPerMiB - 1};
    if (mountPoint == "D:\\") return PartitionUsage{kBytesPerMiB - 1, 100};
    // Succeeds with zeros, unlike E:, so F: must appear in the result.
    if (mountPoint == "F:\\") return PartitionUsage{0, 0};
    return newError("the device is not ready");
  }
  Result<std::vector<Processor>> processors() override {
    if (failing) return newError("no processors");
    return cpus;
  }
  Result<uint64_t> uptimeSeconds() override {
    if (failing) return newError("no uptime");
    // 1 day, 2 hours, 3 minutes and 4 seconds: 86400 + 7200 + 180 + 4.
    return uint64_t(93784);
  }
  std::vector<double> cpuLoadSinceLastCall() override { return load; }

  // Expected as 8192 MiB in total and 1 MiB free, since the second figure is one byte short of 2
  // MiB.
  MemoryBytes memoryBytes{8ull * 1024 * kBytesPerMiB + 123, 2ull * kBytesPerMiB - 1};
  // The second processor is there to show that only the first is reported.
  std::vector<Processor> cpus{{"BFEBFBFF000906EA", "Intel(R) Core(TM) i5-9400 CPU @ 2.90GHz"}, {"X", "second"}};
  std::vector<double> load{37.9};
  bool failing = false;
  int reads = 0;
};

// For each of the two known classes it gives one device on USB and one that is not, so both sides
// of the split are exercised.
class FakeDevices : public Nox::Serial::Enumerator::DeviceSource {
 public:
  Result<std::vector<DeviceSet>> presentDevices(const std::string& setupClass) override {
    if (failing) return newError("access denied");
    auto device = [](std::string id, std::string port, std::string friendly) {
      DeviceRecord record;
      record.instanceId = std::move(id);
      record.portName = std::move(port);
      record.friendlyName = std::move(friendly);
      return record;
    };
    // The USB instance id carries the vendor, product and serial number that the test expects
    // back; the ACPI one marks a plain port.
    if (setupClass == "Ports")
      return std::vector<DeviceSet>{{device("USB\\VID_0403&PID_6001\\A50285BI", "COM3", "USB Serial Port (COM3)"),
                                     device("ACPI\\PNP0501\\1", "COM1", "Communications Port (COM1)")}};
    // The mouse has vendor and product numbers in its id, but the id starts with HID rather than
    // USB, so it must be left out.
    if (setupClass == "HIDClass")
      return std::vector<DeviceSet>{{device("HID\\VID_046D&PID_C52B&MI_00\\7&1", "", "HID-compliant mouse"),
                                     device("USB\\VID_0C2E&PID_0B61\\SCAN1", "", "Honey scanner")}};
    return std::vector<DeviceSet>{};
  }
  bool failing = false;
};

class FakeNetwork : public NetworkSource {
 public:
  Result<std::vector<NetworkInterface>> interfaces() override {
    if (failing) return newError("no interfaces");
    // The addresses are a plain IPv4, a link-local IPv6 and an IPv4 address mapped into IPv6. The
    // mapped one has prefix 104, of which 96 bits are the mapping, leaving 8 and so the mask
    // 255.0.0.0. The loopback has no hardware address.
    return std::vector<NetworkInterface>{
        {"Ethernet 2",
         {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e},
         {{{192, 168, 1, 10}, 24},
          {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x1a, 0x2b, 0xff, 0xfe, 0x3c, 0x4d, 0x5e}, 64},
          {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 7}, 104}}},
        {"lo", {}, {{{127, 0, 0, 1}, 8}}},
    };
  }
  Result<std::map<std::string, InterfaceCounters>> counters() override {
    if (countersFailing) return newError("no counters");
    // Received bytes round down to 5 MiB and sent ones to 0. The loopback has no counters, so its
    // traffic must stay zero.
    return std::map<std::string, InterfaceCounters>{{"Ethernet 2", {5 * kBytesPerMiB + 9, kBytesPerMiB - 1}}};
  }
  bool failing = false;
  // Separate from failing, so that the counters can fail while the interfaces are still listed.
  bool countersFailing = false;
};

// InterfaceAlias matches the first fake interface by name. The loopback has no entry here, which
// is why its gateway is expected to be empty.
const char* const kShellOutput = R"([{"InterfaceAlias":"Ethernet 2","IPv4Address":"192.168.1.10",
  "GatewayV4":"192.168.1.1","GatewayV6":"fe80::1","DNSServers":["192.168.1.1","8.8.8.8"]}])";

struct HardwareTest : ::testing::Test {
  // The logger writes into lines, so lines must be declared before log: members are initialised in
  // the order of their declaration.
  HardwareTest() : log({Nox::Logging::withStandardError(lines)}) {
    // Lets debug lines through as well; the cache test counts them.
    log.SetLevel(0);
    shell->answer(Plix10::Services::CommandOutcome{0, kShellOutput, ""});
  }

  // Hardware holds a mutex and can be neither copied nor moved; returning it works because the
  // object is built directly in the caller's variable.
  Hardware hardware() { return Hardware(log, 1800s, time, system, devices, network, NetworkQueries(shell, {})); }

  // Counts lines that contain the part, not occurrences: each comparison adds 0 or 1.
  size_t linesWith(const std::string& part) const {
    size_t count = 0;
    for (const auto& line : lines->lines()) count += line.find(part) != std::string::npos;
    return count;
  }

  std::shared_ptr<FakeSystemStats> system = std::make_shared<FakeSystemStats>();
  std::shared_ptr<FakeDevices> devices = std::make_shared<FakeDevices>();
  std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
  std::shared_ptr<Plix10::Services::RecordingCommandRunner> shell =
      std::make_shared<Plix10::Services::RecordingCommandRunner>();
  std::shared_ptr<Plix10::Services::FakeTime> time = std::make_shared<Plix10::Services::FakeTime>();
  std::shared_ptr<Nox::Logging::MemoryWriter> lines = std::make_shared<Nox::Logging::MemoryWriter>();
  Nox::Logging::Logger log;
};

TEST_F(HardwareTest, CollectsTheInstalledHardwareInWholeMiB) {
  Hardware inventory = hardware();
  auto list = inventory.GetInstalledHardware();
  ASSERT_TRUE(list.ok());
  // Collecting does not fill HWId.
  EXPECT_EQ(list->HWId, "");
  EXPECT_EQ(list->CpuModel, "Intel(R) Core(TM) i5-9400 CPU @ 2.90GHz");
  // The loopback gets an entry although its address is empty.
  EXPECT_EQ(list->Components,
            (std::map<std::string, std::string>{
                {"cpu", "BFEBFBFF000906EA"}, {"NET_Ethernet 2", "00:1a:2b:3c:4d:5e"}, {"NET_lo", ""}}));
  EXPECT_EQ(list->RAM.Total, 8192u);
  EXPECT_EQ(list->RAM.Free, 1u);
  // E: has no medium and is left out; D: below 1 MiB reads as 0.
  ASSERT_EQ(list->ROM.size(), 3u);
  EXPECT_EQ(list->ROM["C:"].Total, 512u);
  EXPECT_EQ(list->ROM["C:"].Free, 2u);
  EXPECT_EQ(list->ROM["D:"].Total, 0u);
  EXPECT_EQ(list->ROM.count("E:"), 0u);

  ASSERT_EQ(list->UsbComDevices.size(), 1u);
  const UsbDevice& usb = list->UsbComDevices[0];
  EXPECT_EQ(usb.Name, "COM3");
  EXPECT_EQ(usb.DeviceType, "VirtualSerial");
  EXPECT_EQ(usb.Path, "USB\\VID_0403&PID_6001\\A50285BI");
  EXPECT_EQ(usb.VendorId, "0403");
  EXPECT_EQ(usb.ProductId, "6001");
  EXPECT_EQ(usb.SerialNumber, "A50285BI");
  EXPECT_EQ(usb.ManufacturerName, "USB Serial Port (COM3)");
  EXPECT_EQ(usb.Version, "");
  ASSERT_EQ(list->ComDevices.size(), 1u);
  EXPECT_EQ(list->ComDevices[0].DeviceType, "Serial");
  EXPECT_EQ(list->ComDevices[0].Name, "COM1");
  // Only HID devices on USB are taken.
  ASSERT_EQ(list->HidDevices.size(), 1u);
  EXPECT_EQ(list->HidDevices[0].DeviceType, "HID");
  EXPECT_EQ(list->HidDevices[0].Name, "Honey scanner");
  EXPECT_EQ(list->HidDevices[0].SerialNumber, "SCAN1");
}

// A failed source must cost only its own part, with one log line, while the call itself still
// succeeds.
TEST_F(HardwareTest, FailingSourcesAreLoggedAndLeaveTheirPartsEmpty) {
  system->failing = true;
  devices->failing = true;
  network->failing = true;
  Hardware inventory = hardware();
  auto list = inventory.GetInstalledHardware();
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->HidDevices.empty());
  EXPECT_TRUE(list->ComDevices.empty());
  EXPECT_EQ(list->RAM.Total, 0u);
  EXPECT_TRUE(list->ROM.empty());
  EXPECT_EQ(list->CpuModel, "");
  EXPECT_TRUE(list->Components.empty());
  // Each text is the inventory's prefix followed directly by the source's error, including the
  // cause where it was wrapped.
  for (const char* text : {"Ошибка получения HID устройств Error while enumerating devices: access denied",
                           "Ошибка получения COM устройств Error while enumerating devices",
                           "Ошибка получения состояния RAM ошибка получения информации об ОЗУ: no memory figures",
                           "Ошибка получения состояния ROM ошибка получения списка разделов: no partitions",
                           "Ошибка получения CPU ошибка получения информации о процессоре: no processors",
                           "Ошибка получения NET устройств no interfaces"})
    EXPECT_EQ(linesWith(text), 1u) << text;

  // The installed list was just cached, but this has a cache of its own and so asks the failing
  // sources again.
  auto dynamic = inventory.GetDynamicHardwareStat();
  ASSERT_TRUE(dynamic.ok());
  EXPECT_EQ(dynamic->UptimeInSeconds, 0u);
  // The fake's load ignores the failing flag, so this figure survives.
  EXPECT_EQ(dynamic->CpuLoad, 37u);
  EXPECT_EQ(linesWith("ошибка получения информации о времени работы системы: no uptime"), 1u);
  EXPECT_EQ(linesWith("ошибка получения состояния RAM: ошибка получения информации об ОЗУ"), 1u);
  EXPECT_EQ(linesWith("ошибка получения состояния сетевых интерфейсов no interfaces"), 1u);
  EXPECT_TRUE(dynamic->NetDevices.empty());

  // Now the processor query succeeds with an empty list, which must be logged as a failure too.
  system->failing = false;
  system->cpus.clear();
  // Exactly the cache time, which is already enough to make the stored list stale.
  time->advance(1800s);
  ASSERT_TRUE(inventory.GetInstalledHardware().ok());
  // The closing quote ends the logged message, which sets this line apart from the earlier one
  // that goes on with ": no processors".
  EXPECT_EQ(linesWith("Ошибка получения CPU ошибка получения информации о процессоре\""), 1u);
}

TEST_F(HardwareTest, ListsInterfacesWithTheirAddressesAndTraffic) {
  Hardware inventory = hardware();
  auto dynamic = inventory.GetDynamicHardwareStat();
  ASSERT_TRUE(dynamic.ok());
  ASSERT_EQ(dynamic->NetDevices.size(), 2u);
  const NetDevice& ethernet = dynamic->NetDevices[0];
  EXPECT_EQ(ethernet.TypeConnection, "Ethernet 2");
  EXPECT_EQ(ethernet.MAC, "00:1a:2b:3c:4d:5e");
  EXPECT_EQ(ethernet.TrafficInfo.RX, 5u);
  EXPECT_EQ(ethernet.TrafficInfo.TX, 0u);
  struct Want {
    const char* ip;
    const char* mask;
    const char* gateway;
  };
  // Every address carries the IPv4 DNS servers; the IPv6 one its gateway.
  const Want kWant[] = {{"192.168.1.10", "255.255.255.0", "192.168.1.1"},
                        {"fe80::21a:2bff:fe3c:4d5e", "ffff:ffff:ffff:ffff::", "fe80::1"},
                        {"10.0.0.7", "255.0.0.0", "192.168.1.1"}};
  ASSERT_EQ(ethernet.IPConfig.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // The mapped address is expected in its dotted IPv4 form, and it takes the IPv4 gateway as
    // well.
    EXPECT_EQ(ethernet.IPConfig[i].IP, kWant[i].ip);
    EXPECT_EQ(ethernet.IPConfig[i].Mask, kWant[i].mask) << kWant[i].ip;
    EXPECT_EQ(ethernet.IPConfig[i].Gateway, kWant[i].gateway) << kWant[i].ip;
    EXPECT_EQ(ethernet.IPConfig[i].Dns.Primary, "192.168.1.1");
    EXPECT_EQ(ethernet.IPConfig[i].Dns.Secondary, "8.8.8.8");
    // The canned output has no "Enabled" in it.
    EXPECT_FALSE(ethernet.IPConfig[i].IsDhcp);
  }
  const NetDevice& loopback = dynamic->NetDevices[1];
  EXPECT_EQ(loopback.MAC, "");
  ASSERT_EQ(loopback.IPConfig.size(), 1u);
  EXPECT_EQ(loopback.IPConfig[0].Mask, "255.0.0.0");
  EXPECT_EQ(loopback.IPConfig[0].Gateway, "");
  EXPECT_EQ(loopback.TrafficInfo.RX, 0u);

  // Counters that cannot be read leave only the traffic at zero.
  network->countersFailing = true;
  // Without this step the cached result, with its traffic of 5, would come back.
  time->advance(1800s);
  auto again = inventory.GetDynamicHardwareStat();
  ASSERT_EQ(again->NetDevices.size(), 2u);
  EXPECT_EQ(again->NetDevices[0].TrafficInfo.RX, 0u);
  EXPECT_EQ(again->NetDevices[0].IPConfig.size(), 3u);
}

TEST_F(HardwareTest, EachCollectionIsKeptForTheCacheTime) {
  Hardware inventory = hardware();
  auto dynamic = inventory.GetDynamicHardwareStat();
  ASSERT_TRUE(dynamic.ok());
  EXPECT_EQ(dynamic->UptimeInSeconds, 93784u);
  EXPECT_EQ(dynamic->RAM.Total, 8192u);
  EXPECT_EQ(dynamic->ROM.size(), 3u);
  ASSERT_TRUE(inventory.GetInstalledHardware().ok());
  // Both kinds have now been collected once; from here any further memory() call means a cache was
  // missed.
  int readsAfterFirst = system->reads;

  // One second short of the cache time, so both results must still be served from the cache.
  time->advance(1799s);
  // Changed behind the cache: the next call must still report 37.
  system->load = {};
  EXPECT_EQ(inventory.GetDynamicHardwareStat()->CpuLoad, 37u);
  ASSERT_TRUE(inventory.GetInstalledHardware().ok());
  EXPECT_EQ(system->reads, readsAfterFirst);
  // One line each: the first calls collected and logged no cache use, and only the second ones
  // did.
  EXPECT_EQ(linesWith("Используем кэшированные данные для GetDynamicHardwareStat"), 1u);
  EXPECT_EQ(linesWith("Используем кэшированные данные для GetInstalledHardware"), 1u);

  // Past the cache time: read again, and no measurable load is 0.
  time->advance(1s);
  EXPECT_EQ(inventory.GetDynamicHardwareStat()->CpuLoad, 0u);
  EXPECT_GT(system->reads, readsAfterFirst);
}

}  // namespace
}  // namespace Nox::HardStats
