// The driver settings: how one handle reaches its cash register and how the
// driver behaves towards it. They travel as a JSON object with one member
// per field, each field named after its key.
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

namespace Plix10::FiscalPrinter {

// Keys of the settings JSON and of the single settings.
namespace SettingsKeys {
inline constexpr const wchar_t* LibraryPath = L"LibraryPath";
inline constexpr const wchar_t* ScriptsPath = L"ScriptsPath";
inline constexpr const wchar_t* Model = L"Model";
inline constexpr const wchar_t* AccessPassword = L"AccessPassword";
inline constexpr const wchar_t* UserPassword = L"UserPassword";
inline constexpr const wchar_t* Port = L"Port";
inline constexpr const wchar_t* BaudRate = L"BaudRate";
inline constexpr const wchar_t* Bits = L"Bits";
inline constexpr const wchar_t* Parity = L"Parity";
inline constexpr const wchar_t* StopBits = L"StopBits";
inline constexpr const wchar_t* IPAddress = L"IPAddress";
inline constexpr const wchar_t* IPPort = L"IPPort";
inline constexpr const wchar_t* MACAddress = L"MACAddress";
inline constexpr const wchar_t* ComFile = L"ComFile";
inline constexpr const wchar_t* UsbDevicePath = L"UsbDevicePath";
inline constexpr const wchar_t* OfdChannel = L"OfdChannel";
inline constexpr const wchar_t* AutoEnableBluetooth = L"AutoEnableBluetooth";
inline constexpr const wchar_t* AutoDisableBluetooth = L"AutoDisableBluetooth";
inline constexpr const wchar_t* DocumentsJournalPath = L"DocumentsJournalPath";
inline constexpr const wchar_t* UseDocumentsJournal = L"UseDocumentsJournal";
inline constexpr const wchar_t* AutoReconnect = L"AutoReconnect";
inline constexpr const wchar_t* InvertCashDrawerStatus = L"InvertCashDrawerStatus";
inline constexpr const wchar_t* RemoteServerAddr = L"RemoteServerAddr";
inline constexpr const wchar_t* RemoteServerConnectionTimeout = L"RemoteServerConnectionTimeout";
inline constexpr const wchar_t* ValidateMarksWithFnmOnly = L"ValidateMarksWithFnmOnly";
inline constexpr const wchar_t* AutoMeasurementUnit = L"AutoMeasurementUnit";
inline constexpr const wchar_t* SilentReboot = L"SilentReboot";
inline constexpr const wchar_t* AutoTimeSync = L"AutoTimeSync";
inline constexpr const wchar_t* AutoTimeSyncTime = L"AutoTimeSyncTime";
inline constexpr const wchar_t* MergeReceiptItems = L"MergeReceiptItems";
inline constexpr const wchar_t* TimeZone = L"TimeZone";
inline constexpr const wchar_t* RemoteTimeout = L"RemoteTimeout";
inline constexpr const wchar_t* UseCommodityNameForAdvance = L"UseCommodityNameForAdvance";
// Named by the script API for the setting-mapping operation; not fields.
inline constexpr const wchar_t* ExistedComFiles = L"ExistedComFiles";
inline constexpr const wchar_t* LogPaths = L"LogPaths";
}  // namespace SettingsKeys

// Port kinds of the `Port` field.
inline constexpr int32_t kPortCom = 0;
inline constexpr int32_t kPortUsb = 1;
inline constexpr int32_t kPortTcpIp = 2;
inline constexpr int32_t kPortBluetooth = 3;
inline constexpr int32_t kModelAuto = 500;

// A plain value: copies are full and independent. Enumeration fields hold
// the C interface's values as 32-bit integers and are not range-checked here.
class Settings {
 public:
  Settings();

  // Every field but LibraryPath and ScriptsPath back to its default, then the
  // host-terminal overrides.
  void reset();

  // Reads JSON text into this record, key by key; each field is written the
  // moment its key is read, so on failure the fields read before stay
  // changed. Every fault is error 9.
  void parse(const std::wstring& json);

  // All 33 members whatever the port. The passwords are included: this form
  // goes to the caller and to the remote server, never to a log.
  Json::Value serializeJson() const;
  // serializeJson as indented text.
  std::wstring serialize() const;
  // The same indented text with both passwords emptied: the only form of the
  // settings that may be written to a log.
  std::wstring serializeForLog() const;

  static bool isKavroTerminalA();
  static bool isKavroTerminalB();
  static bool isKavroTerminalC();
  static bool isKavroTerminalD();
  static bool isHostTerminalE();
  static bool isHostTerminalF();

  bool operator==(const Settings&) const = default;

  std::wstring LibraryPath;
  std::wstring ScriptsPath;
  int32_t Model = kModelAuto;
  std::wstring AccessPassword;
  std::wstring UserPassword;
  int32_t Port = kPortBluetooth;
  int32_t BaudRate = 115200;
  int32_t Bits = 8;
  int32_t Parity = 0;
  int32_t StopBits = 0;
  std::wstring IPAddress;
  int32_t IPPort = 5555;
  std::wstring MACAddress;
  std::wstring ComFile;
  std::wstring UsbDevicePath;
  int32_t OfdChannel = 2;
  bool AutoEnableBluetooth = true;
  bool AutoDisableBluetooth = false;
  std::wstring DocumentsJournalPath;
  bool UseDocumentsJournal = false;
  bool AutoReconnect = true;
  bool InvertCashDrawerStatus = false;
  std::wstring RemoteServerAddr;
  int32_t RemoteServerConnectionTimeout = 10000;
  bool ValidateMarksWithFnmOnly = false;
  bool AutoMeasurementUnit = false;
  int32_t SilentReboot = 0;
  bool AutoTimeSync = false;
  int32_t AutoTimeSyncTime = 15;
  int32_t MergeReceiptItems = 0;
  int32_t TimeZone = 2;
  int32_t RemoteTimeout = 0;
  bool UseCommodityNameForAdvance = false;
};

// Typed readers of one member of a JSON object. The forms with a default
// read an optional key (a member that is present but null reads as false, 0
// or empty text, not as the default); the forms without read a required key.
// Every fault is error 9 naming the key.
bool readAsBool(const Json::Value& object, const std::wstring& key);
bool readAsBool(const Json::Value& object, const std::wstring& key, bool defaultValue);
int32_t readAsInt(const Json::Value& object, const std::wstring& key);
int32_t readAsInt(const Json::Value& object, const std::wstring& key, int32_t defaultValue);
std::wstring readAsString(const Json::Value& object, const std::wstring& key);
std::wstring readAsString(const Json::Value& object, const std::wstring& key, const std::wstring& defaultValue);

// Drops spaces at both ends: how RemoteServerAddr is kept, whichever way it
// arrives.
std::wstring trimServerAddress(const std::wstring& address);

}  // namespace Plix10::FiscalPrinter
