// The settings form of GetParameters and EquipmentParameters: pages, groups
// and parameters in the table's order, with the driver's defaults, the
// component's current values and the choice lists.
#include <map>
#include <memory>

#include <tinyxml2.h>

#include "addin1c/component/plix1c.h"
#include "addin1c/component/settings_form_elements.h"
#include "addin1c/errors.h"
#include "addin1c/string_utils.h"
#include "addin1c/text_conversions.h"
#if PLIX_ADDIN_ANDROID
#include "addin1c/android/bluetooth_devices.h"
#endif

namespace Quen::Component1C::FiscalPrinter {

using Utils::utf8ToWstr;
using Utils::wstrToUtf8;

namespace {

// Tells parametersTable where a row's DefaultValue comes from. Driver asks the temporary driver
// handle through getSingleSetting; Component looks the row's name up in m_settings.
enum class Source { Driver, Component };
// Bluetooth: the host application's device list (Android form only).
enum class Choices { None, Mapping, OfdChannels, Bluetooth };

// One parameter of the form. The first row must name both a page and a group, because
// parametersTable inserts through both pointers. A row that opens a page must name a group too:
// otherwise its parameter would join the last group of the page before.
struct Row {
  const wchar_t* page;   // null: the page of the row above
  const wchar_t* group;  // null: the group of the row above
  const wchar_t* name;
  const wchar_t* caption;
  const wchar_t* type;
  Source source;
  Choices choices;
  // Read only when choices is Mapping, and then it must not be null, for it becomes a std::wstring
  // in the call of getDriverMapping.
  const wchar_t* mappingKey;
};

constexpr auto D = Source::Driver;
constexpr auto C = Source::Component;
constexpr auto N = Choices::None;
constexpr auto M = Choices::Mapping;

// The order here is the order in the XML. The name serves both as the Name attribute and as the
// lookup key, so a Component row whose name does not match its key in m_settings gets no
// DefaultValue. A row added or removed changes the totals that the settings form test expects.
const Row kForm[] = {
    {L"Настройки соединения", L"Устройство", L"Model", L"Модель", L"String", D, M, L"1COnlyModels"},
    {nullptr, nullptr, L"AccessPassword", L"Пароль доступа", L"String", D, N, nullptr},
    {nullptr, nullptr, L"UserPassword", L"Пароль пользователя", L"String", D, N, nullptr},
    {nullptr, L"Удалённое подключение", L"RemoteServerAddr", L"Адрес ПК", L"String", D, N, nullptr},
    {nullptr, nullptr, L"RemoteServerConnectionTimeout", L"Таймаут подключения", L"Number", D, N, nullptr},
    {nullptr, L"Соединение", L"Port", L"Порт", L"String", D, M, L"Port"},
    {nullptr, nullptr, L"ComFile", L"COM-порт", L"String", D, M, L"ComFile"},
    {nullptr, nullptr, L"BaudRate", L"Скорость", L"String", D, M, L"BaudRate"},
    {nullptr, nullptr, L"IPAddress", L"IP-адрес", L"String", D, N, nullptr},
    {nullptr, nullptr, L"IPPort", L"IP-порт", L"Number", D, N, nullptr},
#if PLIX_ADDIN_ANDROID
    // The host application knows the paired devices: the user picks one.
    {nullptr, nullptr, L"MACAddress", L"Bluetooth-устройство", L"String", D, Choices::Bluetooth, nullptr},
#else
    // Without the Android host no device list exists: the address is typed in.
    {nullptr, nullptr, L"MACAddress", L"MAC-адрес Bluetooth", L"String", D, N, nullptr},
#endif
    {nullptr, nullptr, L"OfdChannel", L"Канал до ОФД", L"String", D, M, L"OfdChannel"},
    {nullptr, nullptr, L"DisconnectIfEOT", L"Отключаться от ККТ, даже если канал до ОФД - EthernetOverTransport",
     L"Boolean", C, N, nullptr},
    {nullptr, nullptr, L"AutoTimeSync", L"Автоматическая синхронизация времени при открытии смены", L"Boolean", D, N,
     nullptr},
    {nullptr, nullptr, L"AutoTimeSyncTime", L"Предел допустимого расхождения (мин)", L"Number", D, N, nullptr},
    {nullptr, nullptr, L"TimeZone", L"Часовая зона", L"String", D, M, L"TimeZone"},
    {nullptr, nullptr, L"UseCommodityNameForAdvance", L"Передавать наименование позиции (тег 1030) при оплате авансом",
     L"Boolean", D, N, nullptr},
    {L"Параметры печати", L"Штрихкоды", L"PrintBarcodeText", L"Печатать значение штрихкода для линейных ШК", L"Boolean",
     C, N, nullptr},
    {nullptr, nullptr, L"Ean8BarcodeScale", L"Увеличение штрихкода EAN8", L"Number", C, N, nullptr},
    {nullptr, nullptr, L"Ean13BarcodeScale", L"Увеличение штрихкода EAN13", L"Number", C, N, nullptr},
    {nullptr, nullptr, L"LineBarcodeScale", L"Увеличение других линейных ШК", L"Number", C, N, nullptr},
    {nullptr, nullptr, L"QRBarcodeScale", L"Увеличение штрихкода QR", L"Number", C, N, nullptr},
    {nullptr, L"Надписи", L"PrintNonFiscalFooter", L"Печатать подвал на нефискальных документах", L"Boolean", C, N,
     nullptr},
    {nullptr, nullptr, L"PrintUserAttribute", L"Печатать дополнительный реквизит пользователя (1084)", L"Boolean", C, N,
     nullptr},
    {nullptr, nullptr, L"PrintAdditionalAttribute", L"Печатать дополнительный реквизит чека (БСО) (1192)", L"Boolean",
     C, N, nullptr},
    {nullptr, nullptr, L"PrintPositionAdditionalAttribute", L"Печатать дополнительный реквизит предмета расчета (1191)",
     L"Boolean", C, N, nullptr},
    {L"Запись настроек в ККТ", L"Связь с ОФД", L"DeviceOfdHost", L"Адрес ОФД", L"String", C, N, nullptr},
    {nullptr, nullptr, L"DeviceOfdPort", L"Порт ОФД", L"Number", C, N, nullptr},
    {nullptr, nullptr, L"DeviceOfdChannel", L"Канал обмена с ОФД", L"Number", C, Choices::OfdChannels, nullptr},
    {nullptr, L"Работа с КМ", L"DeviceIsmHost", L"Адрес ИСМ", L"String", C, N, nullptr},
    {nullptr, nullptr, L"DeviceIsmPort", L"Порт ИСМ", L"Number", C, N, nullptr},
    {nullptr, nullptr, L"DeviceOkpHost", L"Адрес ОКП", L"String", C, N, nullptr},
    {nullptr, nullptr, L"DeviceOkpPort", L"Порт ОКП", L"Number", C, N, nullptr},
    {nullptr, nullptr, L"MarkingNumberRetries", L"Количество повторов при проверке КМ", L"Number", C, N, nullptr},
    {nullptr, nullptr, L"MarkingConnectionOpeningTime", L"Время открытия соединения при проверке КМ", L"Number", C, N,
     nullptr},
    {nullptr, nullptr, L"MarkingResponseWaitingTime", L"Время ожидания ответа при проверке КМ", L"Number", C, N,
     nullptr},
    {nullptr, nullptr, L"MarkingDelayTimeBeforeReplay", L"Время задержки перед повтором при проверке КМ", L"Number", C,
     N, nullptr},
    {nullptr, nullptr, L"MarkingOpenConnectionTime", L"Время открытого соединения при проверке КМ", L"Number", C, N,
     nullptr},
};

// Returns a fresh null on a parse error, not the value the reader may have partly filled.
// createParameter treats null as an empty list, so unreadable text leaves the parameter without
// choices and does not end the form.
Json::Value parseOrNull(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return Json::Value();
  return value;
}

}  // namespace

// Builds the form on a driver handle created for this call alone, so the Driver rows show that new
// instance's values and not what the host has set. With Model set to 69 by the host, the form in
// the test still shows the driver's 500. The result is the whole XML or, after a failure that is
// logged, an empty string.
std::wstring Plix1C::parametersTable() {
  Plix10Library& driver = lib();
  void* handle = nullptr;
  if (driver.create(&handle) < 0 || !handle) {
    logError(L"Не удалось создать экземпляр драйвера для формы настроек");
    return {};
  }
  // Declared outside the try block so that the handler can clear it and the return after destroy
  // can still reach it.
  std::wstring text;
  try {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    prepareXML(document);
    auto* settings = document.NewElement("Settings");
    document.InsertEndChild(settings);
    // Both pointers outlive one pass of the loop: that is how a row with a null page or group
    // lands in the place opened by an earlier row.
    tinyxml2::XMLElement* page = nullptr;
    tinyxml2::XMLElement* group = nullptr;
    for (const Row& row : kForm) {
      if (row.page) page = settings->InsertEndChild(Utils::createPage(&document, row.page))->ToElement();
      if (row.group) group = page->InsertEndChild(Utils::createGroup(&document, row.group))->ToElement();
      std::wstring defaultValue;
      if (row.source == Source::Driver) {
        defaultValue = driver.getSingleSetting(handle, row.name);
      } else {
        // The membership test comes first because operator[] on a mutable Json::Value adds a
        // missing key as null, and showing the form would then change the settings. An array or
        // object stored here makes jsonText throw, which ends the whole form.
        std::string key = wstrToUtf8(row.name);
        defaultValue = m_settings.isMember(key) ? utf8ToWstr(Utils::jsonText(m_settings[key])) : std::wstring();
      }
      // Stays null for a row without choices, and createParameter then writes no ChoiceList.
      Json::Value choices;
      if (row.choices == Choices::Mapping) choices = getDriverMapping(handle, row.mappingKey);
      if (row.choices == Choices::OfdChannels) choices = getDeviceOfdChannelMapping();
#if PLIX_ADDIN_ANDROID
      if (row.choices == Choices::Bluetooth) choices = Android::bluetoothDevicesMapping(m_connection);
#endif
      group->InsertEndChild(Utils::createParameter(&document, row.name, row.caption, row.type, defaultValue, choices));
    }
    // Reached only when each row was built, so a failure at any row gives 1C no form at all and
    // not a shortened one.
    text = Utils::documentToString(document);
  } catch (const std::exception& e) {
    logError(utf8ToWstr(e.what()));
    text.clear();
  }
  // Placed after the handler so that the finished form and the logged failure both release the
  // handle.
  driver.destroy(&handle);
  return text;
}

// The key has to be set before utilMapping runs, and the value read after it, since all three
// steps pass through parameters of the same handle. A mapping the driver refuses ends the form, as
// the test with a scripted util_mapping error shows.
Json::Value Plix1C::getDriverMapping(void* handle, const std::wstring& key) {
  lib().setParam(handle, LIBPLIX_PARAM_MAPPING_KEY, key);
  lib().utilMapping(handle, true);
  return parseOrNull(wstrToUtf8(lib().getParamStr(handle, LIBPLIX_PARAM_MAPPING_VALUE)));
}

// A fixed list in the shape the driver's mappings have, an array of objects with key and
// description, so createParameter handles both alike. The map sorts its keys as text, which
// matches the numeric order only while they have one digit: a key "10" would come between "1" and
// "2".
Json::Value Plix1C::getDeviceOfdChannelMapping() {
  static const std::map<std::wstring, std::wstring> kChannels = {
      {L"0", L"Не выбран"},      {L"1", L"USB (EoU)"}, {L"2", L"Ethernet"},
      {L"3", L"Wi-Fi"},          {L"4", L"GSM-модем"}, {L"5", L"EthernetOverTransport (EoT)"},
      {L"6", L"TCP/IP стек ОС"},
  };
  Json::Value list(Json::arrayValue);
  for (const auto& [key, description] : kChannels) {
    Json::Value item;
    item["key"] = wstrToUtf8(key);
    item["description"] = wstrToUtf8(description);
    list.append(item);
  }
  return list;
}

}  // namespace Quen::Component1C::FiscalPrinter
