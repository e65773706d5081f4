/*
 * Holds the default values of the driver settings and turns them into JSON and back. Construction
 * goes through reset, which sets general defaults and then lets a recognised host terminal replace
 * the connection fields. parse sends each key through the readAs functions, which share two
 * templates, one for required keys and one for optional ones, so a conversion error of the JSON
 * library comes out as the driver's error 9 with the key in its message. serializeJson is the base
 * of both text forms. A new field has to be added by hand to reset, parse and serializeJson, since
 * nothing here ties the three lists together.
 */
#include "driver/frame/settings.h"

#include <json/json.h>

#include "driver/frame/host_terminals.h"
#include "driver/params/json_reader.h"
#include "driver/params/json_utils.h"
#include "driver/utils/conversions.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"

namespace Plix10::FiscalPrinter {

namespace {

constexpr int kInvalidSettings = 9;  // LIBPLIX_ERROR_INVALID_SETTINGS

// Marked noreturn because readRequired and readOptional end their catch blocks with this call and
// return nothing after it.
[[noreturn]] void failForKey(const wchar_t* fmt, const std::wstring& key) {
  throw Utils::Exception(kInvalidSettings, Utils::StringUtils::format(fmt, key.c_str()));
}

// Null gives false and a number gives true unless it is zero. Text makes asBool throw, so a quoted
// "true" is refused with the key named.
bool toBool(const Json::Value& value) { return value.asBool(); }

// Takes an integer written as text as well as a bare number: "115200" and 115200 give the same
// result.
int32_t toInt(const Json::Value& value) {
  if (value.isString()) {
    bool ok = false;
    const int number = Utils::StringUtils::fromString<int>(value.asString(), &ok);
    // Thrown as a JSON library error so that the catch in the calling reader handles it like a
    // failed asInt and adds the key, which is not known here.
    if (!ok) throw Json::LogicError("Not number in string");
    return number;
  }
  // asInt gives 0 for null and 1 for true, and cuts off a fraction, so 2.7 becomes 2. A number
  // outside the int range, an array or an object throws.
  return value.asInt();
}

// A bare number or boolean is accepted and becomes its text; an array or object throws. The
// library holds text as UTF-8, hence the conversion to wide characters.
std::wstring toText(const Json::Value& value) { return Utils::Encodings::utf8_to_wstr(value.asString()); }

// One guard around the whole read: a conversion error of the JSON library
// names the key; the driver's own errors pass unchanged.
template <typename Convert>
auto readRequired(const Json::Value& object, const std::wstring& key, Convert convert) {
  try {
    const std::string name = Utils::Encodings::wstr_to_utf8(key);
    // Checked before the lookup because operator[] on a const object gives null for an absent
    // member, which would then be reported as a missing value instead of a missing key.
    if (!object.isMember(name)) failForKey(L"Отсутствует обязательная настройка [%ls]", key);
    const Json::Value& member = object[name];
    if (member.isNull()) failForKey(L"Отсутствует значение настройки [%ls]", key);
    return convert(member);
  } catch (const Json::Exception&) {
    failForKey(L"Не удалось получить значение настройки [%ls]", key);
  }
}

template <typename T, typename Convert>
T readOptional(const Json::Value& object, const std::wstring& key, const T& defaultValue, Convert convert) {
  try {
    const std::string name = Utils::Encodings::wstr_to_utf8(key);
    // Without this test an absent key would read as null and be converted, losing the default: for
    // a default of 15, an absent key gives 15 while a present null gives 0.
    if (!object.isMember(name)) return defaultValue;
    // A present null converts like any other value: false, 0 or empty text.
    return convert(object[name]);
  } catch (const Json::Exception&) {
    failForKey(L"Не удалось получить значение настройки [%ls]", key);
  }
}

}  // namespace

std::wstring trimServerAddress(const std::wstring& address) {
  return Utils::StringUtils::trim(address, true, true, L" ");
}

bool readAsBool(const Json::Value& object, const std::wstring& key) { return readRequired(object, key, toBool); }
bool readAsBool(const Json::Value& object, const std::wstring& key, bool defaultValue) {
  return readOptional(object, key, defaultValue, toBool);
}
int32_t readAsInt(const Json::Value& object, const std::wstring& key) { return readRequired(object, key, toInt); }
int32_t readAsInt(const Json::Value& object, const std::wstring& key, int32_t defaultValue) {
  return readOptional(object, key, defaultValue, toInt);
}
std::wstring readAsString(const Json::Value& object, const std::wstring& key) {
  return readRequired(object, key, toText);
}
std::wstring readAsString(const Json::Value& object, const std::wstring& key, const std::wstring& defaultValue) {
  return readOptional(object, key, defaultValue, toText);
}

// The member initialisers leave the address, device path and similar text fields empty; reset
// fills them and applies the host terminal's values, so a new object already depends on the
// machine it is created on.
Settings::Settings() { reset(); }

// LibraryPath and ScriptsPath are not touched, so a record that is reset later keeps its paths.
// parse differs: it empties both when their keys are absent.
void Settings::reset() {
  Model = kModelAuto;
  AccessPassword.clear();
  UserPassword.clear();
  Port = kPortBluetooth;
  BaudRate = 115200;
  Bits = 8;
  Parity = 0;
  StopBits = 0;
  IPAddress = L"192.168.1.10";
  IPPort = 5555;
  MACAddress = L"FF:FF:FF:FF:FF:FF";
  ComFile = L"/dev/ttyMT1";
  UsbDevicePath = L"auto";
  OfdChannel = 2;
  AutoEnableBluetooth = true;
  AutoDisableBluetooth = false;
  DocumentsJournalPath.clear();
  UseDocumentsJournal = false;
  AutoReconnect = true;
  InvertCashDrawerStatus = false;
  RemoteServerAddr.clear();
  RemoteServerConnectionTimeout = 10000;
  ValidateMarksWithFnmOnly = false;
  AutoMeasurementUnit = false;
  SilentReboot = 0;
  AutoTimeSync = false;
  AutoTimeSyncTime = 15;
  MergeReceiptItems = 0;
  TimeZone = 2;
  RemoteTimeout = 0;
  UseCommodityNameForAdvance = false;

  // Terminals with a built-in register reach it over an internal serial line
  // (A, B, C, F) or over TCP/IP on the terminal itself (D, E).
  auto serial = [this](int32_t model, int32_t baudRate, const wchar_t* comFile) {
    Model = model;
    Port = kPortCom;
    BaudRate = baudRate;
    ComFile = comFile;
    OfdChannel = 2;
  };
  auto local = [this](int32_t model, int32_t ipPort) {
    Model = model;
    Port = kPortTcpIp;
    IPAddress = L"localhost";
    IPPort = ipPort;
    OfdChannel = 2;
  };
  // These checks come after the general defaults because they overwrite some of them. On terminal
  // F the port changes from Bluetooth to COM, the speed from 115200 to 460800 and the file to
  // /dev/ttyS0, while IPAddress and the other unused connection fields keep their general
  // defaults. The checks are independent, so if two matched, the later one would decide.
  if (isKavroTerminalA()) serial(86, 115200, L"/dev/ttyMT1");
  if (isKavroTerminalB()) serial(90, 115200, L"/dev/ttyMT1");
  if (isKavroTerminalC()) serial(91, 115200, L"/dev/ttyMT1");
  if (isKavroTerminalD()) local(89, 5555);
  if (isHostTerminalE()) local(50, 6555);
  if (isHostTerminalF()) serial(94, 460800, L"/dev/ttyS0");
}

// An optional key that is absent sets its field to the default given here, not to the value held
// before: AutoTimeSyncTime goes from 30 back to 15 if the text leaves it out. These defaults
// repeat those of reset and have to be changed together with them.
void Settings::parse(const std::wstring& json) {
  namespace K = SettingsKeys;
  const std::string text = Utils::Encodings::wstr_to_utf8(json);
  Json::Value root;
  // Too deep a nesting is just another text that is not settings.
  if (!Utils::JsonUtils::parseJson(text, root) || !root.isObject()) throw Utils::Exception(kInvalidSettings, L"");

  try {
    RemoteServerAddr = trimServerAddress(readAsString(root, K::RemoteServerAddr, L""));
    RemoteServerConnectionTimeout = readAsInt(root, K::RemoteServerConnectionTimeout, 10000);
    LibraryPath = readAsString(root, K::LibraryPath, L"");
    ScriptsPath = readAsString(root, K::ScriptsPath, L"");
    DocumentsJournalPath = readAsString(root, K::DocumentsJournalPath, L"");
    UseDocumentsJournal = readAsBool(root, K::UseDocumentsJournal, false);
    // Model and Port are required whatever the connection. If Model is missing, the fields read
    // above it have already been replaced.
    Model = readAsInt(root, K::Model);
    AccessPassword = readAsString(root, K::AccessPassword, L"");
    UserPassword = readAsString(root, K::UserPassword, L"");
    AutoReconnect = readAsBool(root, K::AutoReconnect, true);
    InvertCashDrawerStatus = readAsBool(root, K::InvertCashDrawerStatus, false);
    ValidateMarksWithFnmOnly = readAsBool(root, K::ValidateMarksWithFnmOnly, false);
    AutoMeasurementUnit = readAsBool(root, K::AutoMeasurementUnit, false);
    SilentReboot = readAsInt(root, K::SilentReboot, 0);
    AutoTimeSync = readAsBool(root, K::AutoTimeSync, false);
    AutoTimeSyncTime = readAsInt(root, K::AutoTimeSyncTime, 15);
    MergeReceiptItems = readAsInt(root, K::MergeReceiptItems, 0);
    TimeZone = readAsInt(root, K::TimeZone, 2);
    RemoteTimeout = readAsInt(root, K::RemoteTimeout, 0);
    UseCommodityNameForAdvance = readAsBool(root, K::UseCommodityNameForAdvance, false);
    // Has to be read before the switch, which uses the new value to decide which further keys are
    // required.
    Port = readAsInt(root, K::Port);
    // Only the keys of the chosen port are read; the others keep their values.
    switch (Port) {
      case kPortCom:
        // Required for this port only: a text with Port 0 and no ComFile fails, while the same
        // text with Port 1 passes.
        ComFile = readAsString(root, K::ComFile);
        BaudRate = readAsInt(root, K::BaudRate, 115200);
        Bits = readAsInt(root, K::Bits, 8);
        Parity = readAsInt(root, K::Parity, 0);
        StopBits = readAsInt(root, K::StopBits, 0);
        break;
      case kPortUsb:
        // Empty text and "auto" both let the USB port choose the device.
        UsbDevicePath = readAsString(root, K::UsbDevicePath, L"");
        break;
      case kPortTcpIp:
        IPAddress = readAsString(root, K::IPAddress);
        IPPort = readAsInt(root, K::IPPort);
        break;
      case kPortBluetooth:
        MACAddress = readAsString(root, K::MACAddress);
        AutoDisableBluetooth = readAsBool(root, K::AutoDisableBluetooth, false);
        AutoEnableBluetooth = readAsBool(root, K::AutoEnableBluetooth, true);
        break;
      // A port number outside the four kinds is accepted and stored, with no connection key read
      // for it.
      default:
        break;
    }
    OfdChannel = readAsInt(root, K::OfdChannel, 2);
  } catch (const Json::Exception&) {
    throw Utils::Exception(kInvalidSettings, L"Одна или несколько обязательных настроек не найдены");
  }
}

// Connection fields are written for every port kind, but parse takes only those of the chosen one.
// With Port 2 and BaudRate 9600, the text carries 9600, yet a record that parses it keeps the
// speed it had.
Json::Value Settings::serializeJson() const {
  Json::Value root(Json::objectValue);
  root["RemoteServerAddr"] = Utils::Encodings::wstr_to_utf8(RemoteServerAddr);
  root["RemoteServerConnectionTimeout"] = RemoteServerConnectionTimeout;
  root["LibraryPath"] = Utils::Encodings::wstr_to_utf8(LibraryPath);
  root["ScriptsPath"] = Utils::Encodings::wstr_to_utf8(ScriptsPath);
  root["AccessPassword"] = Utils::Encodings::wstr_to_utf8(AccessPassword);
  root["UserPassword"] = Utils::Encodings::wstr_to_utf8(UserPassword);
  root["Model"] = Model;
  root["Port"] = Port;
  root["BaudRate"] = BaudRate;
  root["Bits"] = Bits;
  root["Parity"] = Parity;
  root["StopBits"] = StopBits;
  root["UsbDevicePath"] = Utils::Encodings::wstr_to_utf8(UsbDevicePath);
  root["IPAddress"] = Utils::Encodings::wstr_to_utf8(IPAddress);
  root["IPPort"] = IPPort;
  root["MACAddress"] = Utils::Encodings::wstr_to_utf8(MACAddress);
  root["ComFile"] = Utils::Encodings::wstr_to_utf8(ComFile);
  root["OfdChannel"] = OfdChannel;
  root["AutoEnableBluetooth"] = AutoEnableBluetooth;
  root["AutoDisableBluetooth"] = AutoDisableBluetooth;
  root["DocumentsJournalPath"] = Utils::Encodings::wstr_to_utf8(DocumentsJournalPath);
  root["UseDocumentsJournal"] = UseDocumentsJournal;
  root["AutoReconnect"] = AutoReconnect;
  root["InvertCashDrawerStatus"] = InvertCashDrawerStatus;
  root["ValidateMarksWithFnmOnly"] = ValidateMarksWithFnmOnly;
  root["AutoMeasurementUnit"] = AutoMeasurementUnit;
  root["SilentReboot"] = SilentReboot;
  root["AutoTimeSync"] = AutoTimeSync;
  root["AutoTimeSyncTime"] = AutoTimeSyncTime;
  root["MergeReceiptItems"] = MergeReceiptItems;
  root["TimeZone"] = TimeZone;
  root["RemoteTimeout"] = RemoteTimeout;
  root["UseCommodityNameForAdvance"] = UseCommodityNameForAdvance;
  return root;
}

std::wstring Settings::serialize() const { return Utils::JsonUtils::jsonToStringStyled(serializeJson()); }

std::wstring Settings::serializeForLog() const {
  // Works on a copy so that the record in use keeps its passwords. Clearing the text leaves both
  // members in the output with empty values, so the log has the same set of keys as serialize.
  Settings safe(*this);
  safe.AccessPassword.clear();
  safe.UserPassword.clear();
  return safe.serialize();
}

// reset asks all six of these each time it runs, so their answers shape the defaults of every new
// Settings object.
bool Settings::isKavroTerminalA() { return isHostTerminal(HostTerminal::KavroA); }
bool Settings::isKavroTerminalB() { return isHostTerminal(HostTerminal::KavroB); }
bool Settings::isKavroTerminalC() { return isHostTerminal(HostTerminal::KavroC); }
bool Settings::isKavroTerminalD() { return isHostTerminal(HostTerminal::KavroD); }
bool Settings::isHostTerminalE() { return isHostTerminal(HostTerminal::HostE); }
bool Settings::isHostTerminalF() { return isHostTerminal(HostTerminal::HostF); }

}  // namespace Plix10::FiscalPrinter
