// The component settings: the driver's settings with the component's own,
// how the host changes them, how they reach a driver handle and the
// register, and when Close leaves a register connected.
#include <algorithm>
#include <memory>

#include <tinyxml2.h>

#include "addin1c/component/plix1c.h"
#include "addin1c/component/xml_input.h"
#include "addin1c/errors.h"
#include "addin1c/numbers_as_text.h"
#include "addin1c/text_conversions.h"
#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

using Errors::DriverErrorException;
using Errors::RegularErrorException;
using Utils::utf8ToWstr;
using Utils::wstrToUtf8;

namespace {

// One setting of the register: where its value comes from, when it is left alone, and what is
// logged.
struct RegisterSetting {
  const char* key;
  int setting;
  bool isText;
  int skipValue;  // integer rows: the value that is not written
  const wchar_t* infoLine;
  const wchar_t* errorLine;
};

// The skip values match the numbers in setDefaultSettings, so an untouched default is not written
// and the register keeps what it holds. Change both places together.
const RegisterSetting kRegisterSettings[] = {
    {"DeviceOfdHost", 273, true, 0, L"Записываем адрес ОФД...", L"Ошибка записи адреса ОФД"},
    {"DeviceOfdPort", 274, false, 0, L"Записываем порт ОФД...", L"Ошибка записи порта ОФД"},
    {"DeviceOfdChannel", 276, false, 0, L"Записываем канал обмена с ОФД...", L"Ошибка записи канала обмена с ОФД"},
    {"DeviceIsmHost", 1000, true, 0, L"Записываем адрес ИСМ...", L"Ошибка записи адреса ИСМ"},
    {"DeviceIsmPort", 1001, false, 0, L"Записываем порт ИСМ...", L"Ошибка записи порта ИСМ"},
    {"DeviceOkpHost", 1002, true, 0, L"Записываем адрес ОКП...", L"Ошибка записи адреса ОКП"},
    {"DeviceOkpPort", 1003, false, 0, L"Записываем порт ОКП...", L"Ошибка записи порта ОКП"},
    {"MarkingNumberRetries", 1004, false, 3, L"Записываем количество повторов при проверке КМ...",
     L"Ошибка записи количества повторов при проверке КМ"},
    {"MarkingConnectionOpeningTime", 1005, false, 10, L"Записываем время открытия соединения при проверке КМ...",
     L"Ошибка записи времени открытия соединения при проверке КМ"},
    {"MarkingResponseWaitingTime", 1006, false, 30, L"Записываем время ожидания ответа при проверке КМ...",
     L"Ошибка записи времени ожидания ответа при проверке КМ"},
    {"MarkingDelayTimeBeforeReplay", 1007, false, 5, L"Записываем время задержки перед повтором при проверке КМ...",
     L"Ошибка записи времени задержки перед повтором при проверке КМ"},
    {"MarkingOpenConnectionTime", 1008, false, 120, L"Записываем время открытого соединения при проверке КМ...",
     L"Ошибка записи времени открытого соединения при проверке КМ"},
};

// The text form every setting is read by: strings as they are, numbers in
// decimal, booleans as "true"/"false", absent as empty.
std::string textOf(const Json::Value& value) {
  // asString throws on arrays and objects, so those count as empty.
  if (value.isNull() || value.isArray() || value.isObject()) return {};
  return value.asString();
}

// The type is tested first because isMember requires an object.
std::string settingText(const Json::Value& settings, const char* key) {
  return settings.isObject() && settings.isMember(key) ? textOf(settings[key]) : std::string();
}

// The error text is dropped; use out only after a true result.
bool parseJson(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

}  // namespace

// The driver's own settings come first and the component's keys are laid over them, so the values
// below win over the driver's for the same key. They are numbers and booleans here, while the host
// later stores strings; settingText makes both readable alike, 3 and "3" as "3".
void Plix1C::setDefaultSettings() {
  try {
    void* handle = nullptr;
    if (lib().create(&handle) >= 0 && handle) {
      std::string text = wstrToUtf8(lib().getSettings(handle));
      Json::Value parsed;
      // Parsed into a local value first, so a broken text does not touch m_settings.
      if (parseJson(text, parsed)) m_settings = parsed;
      lib().destroy(&handle);
    }
  } catch (const std::exception&) {
    // Without a driver the component still has its own keys.
  }
  // Valid JSON need not be an object, and assigning by key to an array or a number would throw.
  if (!m_settings.isObject()) m_settings = Json::Value(Json::objectValue);
  m_settings["Ean8BarcodeScale"] = 1;
  m_settings["Ean13BarcodeScale"] = 1;
  m_settings["LineBarcodeScale"] = 1;
  m_settings["QRBarcodeScale"] = 5;
  m_settings["PrintBarcodeText"] = false;
  m_settings["DisconnectIfEOT"] = false;
  m_settings["PrintAdditionalAttribute"] = true;
  m_settings["PrintUserAttribute"] = true;
  m_settings["PrintPositionAdditionalAttribute"] = true;
  m_settings["DeviceOfdChannel"] = 0;
  m_settings["PrintNonFiscalFooter"] = true;
  m_settings["DeviceIsmPort"] = 0;
  m_settings["DeviceOkpPort"] = 0;
  m_settings["MarkingNumberRetries"] = 3;
  m_settings["MarkingConnectionOpeningTime"] = 10;
  m_settings["MarkingResponseWaitingTime"] = 30;
  m_settings["MarkingDelayTimeBeforeReplay"] = 5;
  m_settings["MarkingOpenConnectionTime"] = 120;
}

// Settings add up over calls: a parameter replaces the value under its name and leaves the others
// as they were. When a name occurs twice, the later one wins. Names are not checked against a
// list.
void Plix1C::applyConnectionParameters(const std::wstring& xml) {
  tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
  parseHostXml(document, xml);
  auto* list = document.FirstChildElement("Parameters");
  // Thrown before anything is stored, so the settings stay as they were.
  if (!list) throw RegularErrorException(501, L"Не найден тег \"Parameters\"");
  for (auto* p = list->FirstChildElement("Parameter"); p; p = p->NextSiblingElement("Parameter")) {
    std::string name = safeAttribute(p, "Name", "");
    std::string value = safeAttribute(p, "Value", "");
    // Passwords are logged as empty brackets but stored like the rest.
    bool secret = name == "AccessPassword" || name == "UserPassword";
    logInfo(L"[" + utf8ToWstr(name) + L"] = [" + (secret ? std::wstring() : utf8ToWstr(value)) + L"]");
    m_settings[name] = value;
  }
}

// Normalises values in m_settings itself and then gives the driver the whole object, the
// component's own keys included. Running it again changes nothing more.
void Plix1C::applySettings(void* handle) {
  std::string mac = settingText(m_settings, "MACAddress");
  // An address such as "AA-BB" becomes "AA:BB".
  std::replace(mac.begin(), mac.end(), '-', ':');
  m_settings["MACAddress"] = mac;
  // Overwrites a path the host may have sent under this name.
  m_settings["LibraryPath"] = wstrToUtf8(getMainDriverPath());
  // These two are turned into real booleans. "true" and "True" give true; "1", empty and missing
  // give false. On a later pass a stored true reads as "true" and stays true.
  for (const char* key : {"AutoTimeSync", "UseCommodityNameForAdvance"}) {
    std::string text = settingText(m_settings, key);
    m_settings[key] = text == "true" || text == "True";
  }
  // A refused settings text would leave the handle on the driver's defaults,
  // and the register would be driven with settings nobody configured.
  if (lib().setSettings(handle, utf8ToWstr(m_settings.toStyledString())) < 0)
    throw DriverErrorException(lib().errorCode(handle), lib().errorDescription(handle));
}

// Returns 0 for different connections, 1 for the same connection with other settings and 2 when
// the whole settings texts agree too. Both sides are read back from the driver handles, not from
// m_settings. For example, two handles on port 2 with equal IPAddress and IPPort but another
// password give 1.
int Plix1C::compareSettings(void* existing, void* candidate) {
  auto single = [this](void* handle, const wchar_t* key) { return lib().getSingleSetting(handle, key); };
  std::wstring port = single(existing, L"Port");
  if (port != single(candidate, L"Port")) return 0;
  bool same = false;
  // Only the keys that belong to the chosen port are compared, so a leftover ComFile does not tell
  // two network connections apart. An unlisted port number counts as different even when both
  // handles have it.
  switch (Utils::toIntegerW<int>(port, nullptr)) {
    case 0:
      same = single(existing, L"ComFile") == single(candidate, L"ComFile");
      break;
    case 1:
      same = single(existing, L"UsbDevicePath") == single(candidate, L"UsbDevicePath");
      break;
    case 2:
      same = single(existing, L"IPAddress") == single(candidate, L"IPAddress") &&
             single(existing, L"IPPort") == single(candidate, L"IPPort");
      break;
    case 3:
      same = single(existing, L"MACAddress") == single(candidate, L"MACAddress");
      break;
    default:
      return 0;
  }
  if (!same) return 0;
  return lib().getSettings(existing) == lib().getSettings(candidate) ? 2 : 1;
}

// Writes the rows one by one; a row that fails is logged and the rest still follow, so the caller
// learns of a failure only from the log.
void Plix1C::writeDeviceSettings(void* handle) {
  for (const auto& row : kRegisterSettings) {
    std::string text = settingText(m_settings, row.key);
    int number = row.isText ? 0 : Utils::toInteger<int>(text, nullptr);
    // An empty text is skipped, so it cannot clear an address already in the register. For
    // MarkingNumberRetries, "3" is skipped, while "5" is written as setting 1004 with value 5.
    if (row.isText ? text.empty() : number == row.skipValue) continue;
    logInfo(row.infoLine);
    // The id and the value must both be set before writeDeviceSetting, which takes them from the
    // handle.
    lib().setParam(handle, LIBPLIX_PARAM_SETTING_ID, row.setting);
    if (row.isText)
      lib().setParam(handle, LIBPLIX_PARAM_SETTING_VALUE, utf8ToWstr(text));
    else
      lib().setParam(handle, LIBPLIX_PARAM_SETTING_VALUE, number);
    if (lib().writeDeviceSetting(handle, false) < 0) logError(row.errorLine);
  }
}

// Anything but the PROTO channel gives true. On that channel the answer is true only when
// DisconnectIfEOT reads exactly "true", so its default of false gives false.
bool Plix1C::closeOnDisconnectFor(void* handle) {
  // The channel comes from the driver handle, while DisconnectIfEOT below comes from the
  // component's settings.
  int channel = Utils::toIntegerW<int>(lib().getSingleSetting(handle, L"OfdChannel"), nullptr);
  if (channel != LIBPLIX_OFD_CHANNEL_PROTO) return true;
  return settingText(m_settings, "DisconnectIfEOT") == "true";
}

}  // namespace Quen::Component1C::FiscalPrinter
