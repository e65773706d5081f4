/*
 * Checks the payload builders against golden files, byte for byte, using fixed ids, a fixed time
 * and hand-made records chosen for their edge cases. Further tests cover failed or empty sources
 * and the time format. The last test runs GetStaticData and GetDynamicData on the real machine,
 * where only the structure and a few values can be checked.
 */
#include "nox/noxa/client/mqtt/stat/payloads.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "services/platform/json_reader.h"
#include "services/testkit/test_folder.h"

namespace Nox::Stat {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const AgentIds kIds{"AUID-0001", "APPUID-0002"};
// 2027-01-01 13:45:07 UTC
const auto kAt = std::chrono::system_clock::time_point(std::chrono::seconds(1798811107));

// The folder comes from the macro NOX_STAT_GOLDEN_DIR, which the build has to define.
std::string golden(const char* name) {
  return Plix10::Services::Testing::readFileText(fs::path(NOX_STAT_GOLDEN_DIR) / name);
}

// Fills the record by position, with the fourth member left empty, so reordering the members of
// UsbDevice would silently mix up these texts.
HardStats::UsbDevice device(const char* name, const char* type, const char* path, const char* vid, const char* pid,
                            const char* serial, const char* friendly) {
  return {name, type, path, "", vid, pid, serial, friendly};
}

// Each group holds a case of its own: drives listed out of order, a drive of size 0, a component
// with an empty value, a USB serial port that must not appear in the payload, and a port whose
// product id "XYZ" is malformed and becomes 0 while its vendor id "04B4" becomes 1204.
HardStats::HardwareList installedHardware() {
  HardStats::HardwareList list;
  list.CpuModel = "Intel(R) Core(TM) i5-9400 CPU @ 2.90GHz";
  list.RAM = {8192, 1};
  list.ROM = {{"D:", {0, 0}}, {"C:", {476802, 120000}}};
  list.Components = {{"cpu", "BFEBFBFF000906EA"}, {"NET_Ethernet 2", "00:1a:2b:3c:4d:5e"}, {"NET_Loopback", ""}};
  list.HidDevices = {
      device("Honey scanner", "HID", "USB\\VID_0C2E&PID_0B61\\SCAN1", "0C2E", "0B61", "SCAN1", "Honey scanner")};
  list.UsbComDevices = {
      device("COM3", "VirtualSerial", "USB\\VID_0403&PID_6001\\A5", "0403", "6001", "A5", "USB Serial Port (COM3)")};
  list.ComDevices = {device("COM1", "Serial", "ACPI\\PNP0501\\1", "", "", "", "Communications Port (COM1)"),
                     device("COM9", "Serial", "MF\\PCI#VEN_04B4&DEV_ZZ", "04B4", "XYZ", "", "Multi port (COM9)")};
  return list;
}

// The quotes, the backslash-free Cyrillic text and the angle brackets exercise the string
// escaping. The size is one byte short of 5 MiB, so the golden file also fixes how toMiB rounds;
// the second program keeps its default size.
std::vector<SoftStats::SoftwareInfo> programs() {
  SoftStats::SoftwareInfo kassa;
  kassa.Basic = {"id", "Касса", "2.1", "Plix \"Софт\"", "C:\\Kassa", ""};
  kassa.Executable.Size = 5242879;
  SoftStats::SoftwareInfo tool;
  tool.Basic = {"id2", "Tool <beta>", "", "", "", ""};
  return {kassa, tool};
}

TEST(Payloads, StaticPayloadMatchesItsGoldenFile) {
  SoftStats::OsInfo os{"Windows", "Windows 10 Pro", "19041.1.amd64fre", "19045", "x64"};
  std::string text = buildStaticPayload(kIds, kAt, os, installedHardware(), programs());
  EXPECT_EQ(text, golden("static_payload.golden.json"));
  // The comparison alone would accept a golden file that is itself broken JSON, so the text is
  // parsed as well.
  EXPECT_TRUE(Plix10::Services::parseJsonStrict(text).ok());
}

TEST(Payloads, StaticPayloadWhenSourcesFail) {
  // No OS record, no software list, no devices of the listed kinds, no maps.
  HardStats::HardwareList bare;
  // USB serial ports alone must not open the device list, so this record has to behave like one
  // without devices.
  bare.UsbComDevices = installedHardware().UsbComDevices;
  std::string text = buildStaticPayload(
      kIds, kAt, std::nullopt, bare,
      Plix10::Services::Result<std::vector<SoftStats::SoftwareInfo>>(Plix10::Services::newError("registry gone")));
  EXPECT_EQ(text, golden("static_payload_failed_sources.golden.json"));

  // An empty but readable program list still sends the two fixed entries.
  std::string withApps = buildStaticPayload(kIds, kAt, std::nullopt, bare, std::vector<SoftStats::SoftwareInfo>{});
  EXPECT_NE(withApps.find("\"package_name\":\"client\""), std::string::npos);
}

TEST(Payloads, DynamicPayloadMatchesItsGoldenFile) {
  HardStats::HardwareDynamicInfo dynamic;
  dynamic.UptimeInSeconds = 93784;
  dynamic.CpuLoad = 37;
  // Expected percentages, rounded down: memory 204900 / 8192 = 25, C: 12000000 / 476802 = 25 and
  // E: 100 / 3 = 33. D: has size 0 and is left out.
  dynamic.RAM = {8192, 2049};
  dynamic.ROM = {{"D:", {0, 0}}, {"C:", {476802, 120000}}, {"E:", {3, 1}}};
  HardStats::NetDevice ethernet;
  ethernet.TypeConnection = "Ethernet 2";
  ethernet.MAC = "00:1a:2b:3c:4d:5e";
  ethernet.TrafficInfo = {5, 0};
  ethernet.IPConfig = {
      {"192.168.1.10", "255.255.255.0", {"192.168.1.1", "8.8.8.8"}, "192.168.1.1", true},
      {"fe80::21a:2bff:fe3c:4d5e", "ffff:ffff:ffff:ffff::", {"192.168.1.1", "8.8.8.8"}, "fe80::1", false}};
  // Has no addresses, so its ip_address must be null.
  HardStats::NetDevice down;
  down.TypeConnection = "Wi-Fi";
  dynamic.NetDevices = {ethernet, down};
  EXPECT_EQ(buildDynamicPayload(kIds, kAt, dynamic), golden("dynamic_payload.golden.json"));

  // Zero memory and no partitions or interfaces: 0 and an empty object.
  EXPECT_EQ(buildDynamicPayload(kIds, kAt, HardStats::HardwareDynamicInfo{}),
            golden("dynamic_payload_empty.golden.json"));
}

TEST(Payloads, RequestTimeIsUtc) {
  EXPECT_EQ(requestTime(kAt), "2027-01-01 13:45:07");
  // The 999 milliseconds must be dropped, not rounded up to the next second.
  EXPECT_EQ(requestTime(std::chrono::system_clock::time_point(std::chrono::seconds(0)) + 999ms), "1970-01-01 00:00:00");
}

TEST(Payloads, TheRunningMachinesPayloadsAreWellFormed) {
  // The process-wide inventory keeps the first caller's logger for good.
  static Nox::Logging::Logger log;
  auto staticPayload = GetStaticData(Plix10::Services::Context(), "A", "B", log);
  ASSERT_TRUE(staticPayload.ok());
  auto parsed = Plix10::Services::parseJsonStrict(*staticPayload);
  ASSERT_TRUE(parsed.ok());
  // Ties this test to a Linux host; the next check also expects a program list that was read
  // successfully but is empty, leaving just the two fixed entries.
  EXPECT_EQ((*parsed)["request_data"]["os_type"].asString(), "Linux");
  EXPECT_EQ((*parsed)["request_data"]["list_apps_info"].size(), 2u);

  // Only request_data is compared below, because request_time may differ between the two calls.
  auto first = GetDynamicData("A", "B", log);
  auto second = GetDynamicData("A", "B", log);
  ASSERT_TRUE(first.ok() && second.ok());
  auto a = Plix10::Services::parseJsonStrict(*first);
  auto b = Plix10::Services::parseJsonStrict(*second);
  ASSERT_TRUE(a.ok() && b.ok());
  // The cached record: the same figures twice.
  EXPECT_EQ((*a)["request_data"], (*b)["request_data"]);
  EXPECT_TRUE((*a)["request_data"]["free_space_storage_in_percent"].isObject());
}

}  // namespace
}  // namespace Nox::Stat
