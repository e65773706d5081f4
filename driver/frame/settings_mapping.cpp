/*
 * Answers which values a setting can take, as JSON that a caller can offer for choice.
 * getSettingMapping takes the key from the operation's input, settingMapping picks the source for
 * it, and the result goes back as text in one output property. Sources are tables fixed for the
 * life of the process, the model table, lists asked of the system on each call, and texts supplied
 * by the device callbacks. Most table-based lists built here share one form: objects with a key
 * and a description, both text.
 */
#include "driver/frame/settings_mapping.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <json/json.h>

#include "driver/frame/model_table.h"
#include "driver/frame/operation_inputs.h"
#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/params/param_ids.h"
#include "driver/platform/os_files.h"
#include "driver/platform/os_utils.h"
#include "driver/ports/port_types.h"
#include "driver/ports/serial_port_list.h"
#include "driver/utils/encodings.h"
#include "driver/utils/set.h"
#include "driver/utils/string_utils.h"

namespace Plix10::FiscalPrinter {

using namespace Plix10::Params;

namespace {

using DisplayTable = std::vector<std::pair<int, std::wstring>>;

// The fixed lists, built once per process before their first reader (a
// function-local static is initialised exactly once, whichever thread
// comes first) and never changed afterwards.
struct FixedTables {
  Utils::Set<libplix_baudrate> baudRates{LIBPLIX_PORT_BR_1200,   LIBPLIX_PORT_BR_2400,   LIBPLIX_PORT_BR_4800,
                                         LIBPLIX_PORT_BR_9600,   LIBPLIX_PORT_BR_19200,  LIBPLIX_PORT_BR_38400,
                                         LIBPLIX_PORT_BR_57600,  LIBPLIX_PORT_BR_115200, LIBPLIX_PORT_BR_230400,
                                         LIBPLIX_PORT_BR_460800, LIBPLIX_PORT_BR_921600};
  Utils::Set<libplix_bits> bits{LIBPLIX_PORT_BITS_7, LIBPLIX_PORT_BITS_8};
  // The enumerator is the map key, so entries come out in ascending order of its numeric value,
  // whatever order they are written in here. The same holds for the other maps.
  std::map<libplix_parity, std::wstring> parity{{LIBPLIX_PORT_PARITY_NO, L"Нет"},
                                                {LIBPLIX_PORT_PARITY_ODD, L"Нечетность"},
                                                {LIBPLIX_PORT_PARITY_EVEN, L"Четность"},
                                                {LIBPLIX_PORT_PARITY_MARK, L"Установлен"},
                                                {LIBPLIX_PORT_PARITY_SPACE, L"Сброшен"}};
  // One and a half stop bits are not offered.
  std::map<libplix_stopbits, std::wstring> stopBits{{LIBPLIX_PORT_SB_1, L"1 бит"}, {LIBPLIX_PORT_SB_2, L"2 бита"}};
  std::map<libplix_port, std::wstring> ports{{LIBPLIX_PORT_COM, L"COM / TTY"},
                                             {LIBPLIX_PORT_USB, L"USB"},
                                             {LIBPLIX_PORT_TCPIP, L"TCP/IP"},
                                             {LIBPLIX_PORT_BLUETOOTH, L"Bluetooth"}};
  // 0 none, 2 automatic; the USB channel (1) is not offered.
  std::map<int, std::wstring> ofdChannel{{0, L"Нет"}, {2, L"Автоматически (EoT)"}};
  std::map<int, std::wstring> silentReboot{{0, L"Нет"}, {1, L"После закрытия смены"}, {2, L"До открытия смены"}};
  std::map<int, std::wstring> mergeReceiptItems{
      {0, L"Не объединять позиции"}, {1, L"Объединять все позиции"}, {2, L"Объединять только КМ"}};
  std::map<int, std::wstring> timeZone = makeTimeZones();

  // Zone 0 stands for the device's own zone; the others are one less than their UTC offset, so
  // zone 1 reads "1 (UTC+2)" and zone 11 reads "11 (UTC+12)".
  static std::map<int, std::wstring> makeTimeZones() {
    std::map<int, std::wstring> zones{{0, L"Часовая зона устройства"}};
    for (int zone = 1; zone <= 11; ++zone)
      zones.emplace(zone, Utils::StringUtils::format(L"%d (UTC+%d)", zone, zone + 1));
    return zones;
  }
};

// Returns a reference to the one shared instance. It is const because callers on different threads
// read it without a lock.
const FixedTables& fixedTables() {
  static const FixedTables tables;
  return tables;
}

// The key is text even for numeric settings. The integer reader of the settings accepts numbers in
// text, so a chosen key such as "115200" can be put into the settings JSON unchanged.
Json::Value entry(const std::string& key, const std::wstring& description) {
  Json::Value item(Json::objectValue);
  item["key"] = key;
  item["description"] = Utils::Encodings::to_char(description, Utils::Encodings::Utf8);
  return item;
}

template <typename Map>
Json::Value entries(const Map& table) {
  Json::Value list(Json::arrayValue);
  // The cast makes one template serve both the enumeration tables and the plain int ones, since
  // to_string takes no scoped enumeration and the key has to be the number.
  for (const auto& [value, description] : table)
    list.append(entry(std::to_string(static_cast<int>(value)), description));
  return list;
}

// For values whose description is just the number with a unit: 9600 with the baud format gives the
// key "9600" and the description "9600 бод". The format must hold exactly one %d, as a single int
// is passed to it.
template <typename T>
Json::Value formattedEntries(const Utils::Set<T>& values, const wchar_t* format) {
  Json::Value list(Json::arrayValue);
  for (const T& value : values) {
    list.append(
        entry(std::to_string(static_cast<int>(value)), Utils::StringUtils::format(format, static_cast<int>(value))));
  }
  return list;
}

// A device text parsed into an object; what does not parse leaves the
// empty object.
Json::Value parsedDeviceText(const char* text) {
  Json::Value result(Json::objectValue);
  if (!text) return result;
  // Parsed into a separate value so that a text that fails halfway cannot leave a partial result;
  // the empty object is replaced only after success.
  Json::Value parsed;
  if (Utils::JsonUtils::parseJson(text, parsed)) result = std::move(parsed);
  return result;
}

// The automatic choice comes first and is present even when no device is found. Its key "auto" is
// also the default of UsbDevicePath in the settings.
Json::Value usbDevicePaths(const SettingMappingDevice& device) {
  const Json::Value devices = Utils::OSUtils::listUSBDevices(device.libraryPath);
  Json::Value list(Json::arrayValue);
  list.append(entry("auto", L"Автоматически"));
  // Iterating over an object yields its member values, so both shapes add one entry per device.
  // Anything else, such as null, adds none.
  if (devices.isArray() || devices.isObject()) {
    for (const Json::Value& item : devices) list.append(item);
  }
  return list;
}

Json::Value logPaths() {
  using namespace Plix10::Utils::OSUtils;
  Json::Value list(Json::arrayValue);
  // The paths are already narrow text and go in as they are, which is why entry, with its
  // conversion from wide characters, is not used.
  auto add = [&list](const char* key, const std::string& path) {
    Json::Value item(Json::objectValue);
    item["key"] = key;
    item["description"] = path;
    list.append(item);
  };
  add("configFile", configFile());
  add("logDirectory", logDirectory());
  add("tablesDirectory", tablesDirectory().text());
  add("cacheDirectory", cacheDirectory().text());
  add("picturesDirectory", picturesDirectory(L"").text());
  add("homeDirectory", homeDirectory().text());
  return list;
}

}  // namespace

// Keys are compared exactly, including case. An unknown key is no error: it gives an empty array,
// whereas the two device texts fall back to an empty object.
Json::Value settingMapping(const std::wstring& key, const SettingMappingDevice& device) {
  const FixedTables& tables = fixedTables();
  if (key == L"Model") return modelsMapping();
  if (key == L"QuenOnlyModels") return quenOnlyModelsMapping();
  if (key == L"1COnlyModels") return modelsFor1CMapping();
  if (key == L"AutoModels") return autoModelsMapping();
  if (key == L"BaudRate") return formattedEntries(tables.baudRates, L"%d бод");
  if (key == L"Bits") return formattedEntries(tables.bits, L"%d бит");
  if (key == L"Parity") return entries(tables.parity);
  if (key == L"StopBits") return entries(tables.stopBits);
  if (key == L"Port") return entries(tables.ports);
  if (key == L"ExistedComFiles") return Utils::OSUtils::listExistedSerialPorts();
  if (key == L"ComFile") return Utils::OSUtils::listSerialPorts();
  if (key == L"UsbDevicePath") return usbDevicePaths(device);
  if (key == L"OfdChannel") return entries(tables.ofdChannel);
  if (key == L"SilentReboot") return entries(tables.silentReboot);
  if (key == L"MergeReceiptItems") return entries(tables.mergeReceiptItems);
  if (key == L"GuiParametersMapping") {
    // An unset callback is treated like one that returns null, giving the empty object. The
    // pointer returned is only read here and not freed, unlike the one for PatternParameters.
    return parsedDeviceText(device.getGuiParameters ? device.getGuiParameters() : nullptr);
  }
  if (key == L"PatternParameters") {
    // This callback hands over ownership of its text, which must come from malloc or a matching
    // allocator because std::free releases it. The holder lives until the return value has been
    // built, so the text is still valid while it is parsed, and a null pointer is not passed to
    // free.
    const std::unique_ptr<char, decltype(&std::free)> text(
        device.getGuiPatternQueries ? device.getGuiPatternQueries() : nullptr, &std::free);
    return parsedDeviceText(text.get());
  }
  if (key == L"LogPaths") return logPaths();
  if (key == L"TimeZone") return entries(tables.timeZone);
  return Json::Value(Json::arrayValue);
}

// The output is appended to only after the mapping has been built and turned into text, so an
// exception on the way leaves no partial value in it.
void getSettingMapping(const Utils::Properties& input, Utils::Properties& output, const SettingMappingDevice& device) {
  const Utils::Property& key = requiredParam(input, LIBPLIX_PARAM_MAPPING_KEY);
  const std::wstring text = Utils::JsonUtils::jsonToStringFast(settingMapping(key.asString(), device));
  output.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_MAPPING_VALUE, text));
}

}  // namespace Plix10::FiscalPrinter
