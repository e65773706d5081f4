/*
 * Turns system, hardware and software records into two JSON texts, the static and the dynamic
 * statistics. Both builders first call writeEnvelopeStart, which leaves the outer object open just
 * after the request_data key, so each must write exactly one object there and then close both. The
 * builders depend only on their arguments, so fixed records and a fixed time give a fixed text.
 * GetStaticData and GetDynamicData read the machine's inventories, take the current time and call
 * them; the static path leaves gaps for failed sources, while the dynamic path returns the error.
 */
#include "nox/noxa/client/mqtt/stat/payloads.h"

#include <cstdio>
#include <ctime>

#include "nox/noxa/softstats/software.h"
#include "services/platform/json_writer.h"

namespace Nox::Stat {

using Plix10::Services::JsonWriter;

// The extern declaration in the header gives this constant external linkage; a namespace-level
// const without it would be local to this source.
const char* const kClientProductLabel = "Велта Касса";

namespace {

const char* const kUnknown = "unknown";

// A hexadecimal id as a number; an empty or malformed one is 0.
unsigned long long hexId(const std::string& text) {
  // Sixteen hexadecimal digits fill 64 bits exactly, so with this limit the sum below cannot
  // overflow.
  if (text.empty() || text.size() > 16) return 0;
  unsigned long long value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return 0;
    // Each digit shifts the earlier ones up by four bits: "0C2E" goes 0, 12, 194, 3118. One bad
    // character, as in "XYZ", discards the whole id.
    value = value * 16 + unsigned(digit);
  }
  return value;
}

// Opens the part common to both payloads and stops after a key, so the caller's next write must be
// a value. Fields with no source here still go out, as empty strings and zeros, which keeps the
// set of keys constant. The auid is written twice, under the serial number key and under its own.
void writeEnvelopeStart(JsonWriter& json, const AgentIds& ids, std::chrono::system_clock::time_point at) {
  json.beginObject().key("request_ids").beginObject();
  json.key("X-Quen-Monitoring-KktSerialNumber").value(ids.auid);
  json.key("X-Quen-Monitoring-DeviceName").value("");
  json.key("X-Quen-Monitoring-KktInn").value("");
  json.key("X-Quen-Monitoring-KktRegistrationNumber").value("");
  json.key("X-Quen-Monitoring-FnInfo").beginObject();
  json.key("serial_number").value("").key("validity_date").value("");
  json.key("fiscal_document_number").value(0).key("fiscal_document_count").value(0).key("free_memory").value(0);
  json.endObject();
  json.key("X-Quen-Monitoring-DeviceInfo").beginObject();
  json.key("owner").value("").key("model").value("").key("manufacturer").value("");
  json.endObject();
  json.key("appuid").value(ids.appuid).key("auid").value(ids.auid);
  json.endObject();
  json.key("request_time").value(requestTime(at));
  json.key("request_data");
}

// The ids are kept as hexadecimal text in the record but leave as JSON numbers, so a port without
// ids, such as a plain COM1, shows 0 for both.
void writeUsbEntry(JsonWriter& json, const HardStats::UsbDevice& device) {
  json.beginObject();
  json.key("device_name").value(device.Name);
  json.key("serial_number").value(device.SerialNumber);
  json.key("product_id").value(hexId(device.ProductId));
  json.key("vendor_id").value(hexId(device.VendorId));
  json.key("product_name").value(device.Path);
  json.key("manufacturer_name").value(device.ManufacturerName);
  json.key("version").value(device.Version);
  json.endObject();
}

// The size arrives as text and is therefore written as a JSON string, not a number. Times that are
// not collected are sent as "unknown" rather than left out.
void writeAppEntry(JsonWriter& json, const std::string& totalSize, const std::string& label,
                   const std::string& packageName, const std::string& versionName) {
  json.beginObject();
  json.key("total_size").value(totalSize);
  json.key("last_time_used").value(kUnknown);
  json.key("first_install_time").value(kUnknown);
  json.key("label").value(label);
  json.key("package_name").value(packageName);
  json.key("version_name").value(versionName);
  json.key("version_code").value(0);
  json.key("last_update_time").value(kUnknown);
  json.endObject();
}

void writeNetDevice(JsonWriter& json, const HardStats::NetDevice& device) {
  json.beginObject();
  json.key("type_connection").value(device.TypeConnection);
  json.key("ip_address");
  // An interface without addresses gets null here, not an empty array, so a reader must accept
  // both null and an array under this key.
  if (device.IPConfig.empty()) {
    json.null();
  } else {
    json.beginArray();
    for (const auto& config : device.IPConfig) {
      json.beginObject();
      json.key("ip_address").value(config.IP);
      json.key("netmask").value(config.Mask);
      json.key("dns").beginObject().key("primary").value(config.Dns.Primary);
      json.key("secondary").value(config.Dns.Secondary).endObject();
      json.key("gateway").value(config.Gateway);
      json.key("is_dhcp").value(config.IsDhcp);
      json.endObject();
    }
    json.endArray();
  }
  json.key("mac").value(device.MAC);
  json.key("traffic_info").beginObject().key("rx").value(device.TrafficInfo.RX);
  json.key("tx").value(device.TrafficInfo.TX).endObject();
  json.endObject();
}

}  // namespace

std::string requestTime(std::chrono::system_clock::time_point at) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // Room for six fields of any int, so that no field is ever cut.
  char text[6 * 11 + 5 + 1];
  // tm_year counts from 1900 and tm_mon from 0, hence the corrections: 127 and 0 become 2027 and
  // 01.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string buildStaticPayload(const AgentIds& ids, std::chrono::system_clock::time_point at,
                               const std::optional<SoftStats::OsInfo>& os, const HardStats::HardwareList& hardware,
                               const Plix10::Services::Result<std::vector<SoftStats::SoftwareInfo>>& software) {
  JsonWriter json;
  writeEnvelopeStart(json, ids, at);
  // Without a system record the default one is used, so the os_ keys stay in the payload.
  const SoftStats::OsInfo system = os.value_or(SoftStats::OsInfo{});
  json.beginObject();
  json.key("os_type").value(system.Type);
  json.key("os_name").value(system.Name);
  json.key("os_version").value(system.Version);
  json.key("os_build_number").value(system.BuildNumber);
  json.key("os_arch").value(system.Architecture);
  json.key("cpu_info").beginObject().key("model_name").value(hardware.CpuModel).endObject();
  json.key("total_ram_memory_in_mb").value(static_cast<unsigned long long>(hardware.RAM.Total));
  // std::map keeps its keys in ascending byte order, as the peer expects.
  if (!hardware.ROM.empty()) {
    json.key("rom").beginObject();
    for (const auto& [device, size] : hardware.ROM) json.key(device).value(static_cast<unsigned long long>(size.Total));
    json.endObject();
  }
  if (!hardware.Components.empty()) {
    json.key("hwkv").beginObject();
    for (const auto& [name, value] : hardware.Components) json.key(name).value(value);
    json.endObject();
  }
  // HID devices, then plain serial ports; USB serial ports are not listed.
  if (!hardware.HidDevices.empty() || !hardware.ComDevices.empty()) {
    json.key("list_usb_device_info").beginArray();
    for (const auto& device : hardware.HidDevices) writeUsbEntry(json, device);
    for (const auto& device : hardware.ComDevices) writeUsbEntry(json, device);
    json.endArray();
  }
  // A failed program list drops the key altogether, which lets the receiver tell it from a list
  // that was read and found empty.
  if (software.ok()) {
    json.key("list_apps_info").beginArray();
    writeAppEntry(json, "0", "Велта Агент", "agent", "1.0.0");
    writeAppEntry(json, "0", kClientProductLabel, "client", "1.2.3");
    // The size is signed, so a negative one is raised to 0 before the cast; otherwise -1 would
    // turn into a huge unsigned number. The publisher goes out as the label.
    for (const auto& program : *software)
      writeAppEntry(json, std::to_string(HardStats::toMiB(uint64_t(std::max<int64_t>(program.Executable.Size, 0)))),
                    program.Basic.Publisher, program.Basic.SoftwareName, program.Basic.SoftwareVersion);
    json.endArray();
  }
  // Closes request_data and then the envelope opened by writeEnvelopeStart.
  json.endObject().endObject();
  return json.text();
}

std::string buildDynamicPayload(const AgentIds& ids, std::chrono::system_clock::time_point at,
                                const HardStats::HardwareDynamicInfo& dynamic) {
  JsonWriter json;
  writeEnvelopeStart(json, ids, at);
  json.beginObject();
  json.key("uptime_in_seconds").value(static_cast<unsigned long long>(dynamic.UptimeInSeconds));
  json.key("cpu_load").value(static_cast<unsigned long long>(dynamic.CpuLoad));
  // Multiplying before the integer division keeps the percentage: 2049 free of 8192 gives 204900 /
  // 8192 = 25, whereas dividing first would give 0. A total of 0 is answered with 0 instead of a
  // division by zero.
  unsigned long long freeRam = dynamic.RAM.Total == 0 ? 0 : dynamic.RAM.Free * 100 / dynamic.RAM.Total;
  json.key("free_ram_in_percent").value(freeRam);
  json.key("free_space_storage_in_percent").beginObject();
  // Partitions of size 0 are skipped, which also protects the division. The surrounding object is
  // written even when no partition remains.
  for (const auto& [device, size] : dynamic.ROM)
    if (size.Total > 0) json.key(device).value(static_cast<unsigned long long>(size.Free * 100 / size.Total));
  json.endObject();
  if (!dynamic.NetDevices.empty()) {
    json.key("network_info").beginArray();
    for (const auto& device : dynamic.NetDevices) writeNetDevice(json, device);
    json.endArray();
  }
  json.endObject().endObject();
  return json.text();
}

// Returns no error of its own: a failed system or hardware query is replaced by an empty record,
// and the software result is handed over with its error for buildStaticPayload to act on. The
// context is not used.
Plix10::Services::Result<std::string> GetStaticData(const Plix10::Services::Context&, const std::string& auid,
                                                    const std::string& appuid, const Nox::Logging::Logger& log) {
  // A fresh inventory per payload: programs installed since the last one show.
  SoftStats::Software inventory(log, std::chrono::seconds(1800));
  std::optional<SoftStats::OsInfo> os;
  if (auto record = inventory.GetInstalledOperationSystem()) os = *record;
  auto hardware = HardStats::GetHardware(log).GetInstalledHardware();
  return buildStaticPayload({auid, appuid}, std::chrono::system_clock::now(), os,
                            hardware ? *hardware : HardStats::HardwareList{}, inventory.GetInstalledSoftware());
}

Plix10::Services::Result<std::string> GetDynamicData(const std::string& auid, const std::string& appuid,
                                                     const Nox::Logging::Logger& log) {
  auto dynamic = HardStats::GetHardware(log).GetDynamicHardwareStat();
  // Unlike the static payload, nothing is sent in part here: without the hardware figures the
  // caller gets the error.
  if (!dynamic) return dynamic.error();
  return buildDynamicPayload({auid, appuid}, std::chrono::system_clock::now(), *dynamic);
}

}  // namespace Nox::Stat
