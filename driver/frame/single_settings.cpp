/*
 * Converts a settings record into a map of texts and back, driven by one row table. Each row of
 * kFields ties a key to one Settings member, and filling, building and listing the keys all walk
 * those rows, so one new row adds a setting to all three. A caller fills the map, changes single
 * texts and then builds; texts are converted to numbers and flags at that last step, not when they
 * are stored.
 */
#include "driver/frame/single_settings.h"

#include "driver/utils/conversions.h"

namespace Plix10::FiscalPrinter {

namespace {

namespace K = SettingsKeys;

std::wstring boolText(bool value) { return value ? L"1" : L"0"; }
std::wstring intText(int32_t value) { return Utils::StringUtils::toWString<int>(value); }
// No success flag: a text that is not a whole decimal integer reads as 0.
int32_t intValue(const std::wstring& text) { return Utils::StringUtils::fromWString<int>(text); }
// Any non-zero integer is true, so "7" and "-1" are true, while "true" does not parse, reads as 0
// and gives false.
bool boolValue(const std::wstring& text) { return intValue(text) != 0; }

// One row per key: how the field is written to and read from its text.
struct Field {
  // A row sets exactly one of the three member pointers. Readers test text, then number, and take
  // flag without a test, so a row with none set would go through a null member pointer.
  const wchar_t* key;
  std::wstring Settings::*text = nullptr;
  int32_t Settings::*number = nullptr;
  bool Settings::*flag = nullptr;
};

// The order in which the table is written and read.
const Field kFields[] = {
    {K::RemoteServerAddr, &Settings::RemoteServerAddr},
    {K::RemoteServerConnectionTimeout, nullptr, &Settings::RemoteServerConnectionTimeout},
    {K::LibraryPath, &Settings::LibraryPath},
    {K::ScriptsPath, &Settings::ScriptsPath},
    {K::DocumentsJournalPath, &Settings::DocumentsJournalPath},
    {K::UseDocumentsJournal, nullptr, nullptr, &Settings::UseDocumentsJournal},
    {K::Model, nullptr, &Settings::Model},
    {K::Port, nullptr, &Settings::Port},
    {K::BaudRate, nullptr, &Settings::BaudRate},
    {K::Bits, nullptr, &Settings::Bits},
    {K::Parity, nullptr, &Settings::Parity},
    {K::StopBits, nullptr, &Settings::StopBits},
    {K::IPAddress, &Settings::IPAddress},
    {K::IPPort, nullptr, &Settings::IPPort},
    {K::MACAddress, &Settings::MACAddress},
    {K::ComFile, &Settings::ComFile},
    {K::UsbDevicePath, &Settings::UsbDevicePath},
    {K::AutoEnableBluetooth, nullptr, nullptr, &Settings::AutoEnableBluetooth},
    {K::AutoDisableBluetooth, nullptr, nullptr, &Settings::AutoDisableBluetooth},
    {K::AccessPassword, &Settings::AccessPassword},
    {K::UserPassword, &Settings::UserPassword},
    {K::OfdChannel, nullptr, &Settings::OfdChannel},
    {K::AutoReconnect, nullptr, nullptr, &Settings::AutoReconnect},
    {K::InvertCashDrawerStatus, nullptr, nullptr, &Settings::InvertCashDrawerStatus},
    {K::ValidateMarksWithFnmOnly, nullptr, nullptr, &Settings::ValidateMarksWithFnmOnly},
    {K::AutoMeasurementUnit, nullptr, nullptr, &Settings::AutoMeasurementUnit},
    {K::SilentReboot, nullptr, &Settings::SilentReboot},
    {K::AutoTimeSync, nullptr, nullptr, &Settings::AutoTimeSync},
    {K::AutoTimeSyncTime, nullptr, &Settings::AutoTimeSyncTime},
    {K::MergeReceiptItems, nullptr, &Settings::MergeReceiptItems},
    {K::TimeZone, nullptr, &Settings::TimeZone},
    {K::RemoteTimeout, nullptr, &Settings::RemoteTimeout},
    {K::UseCommodityNameForAdvance, nullptr, nullptr, &Settings::UseCommodityNameForAdvance},
};

}  // namespace

const std::vector<std::wstring>& SingleSettings::keys() {
  // Built on the first call and kept, so the returned reference stays valid for later callers.
  static const std::vector<std::wstring> names = [] {
    std::vector<std::wstring> result;
    for (const Field& field : kFields) result.emplace_back(field.key);
    return result;
  }();
  return names;
}

void SingleSettings::set(const std::wstring& name, const std::wstring& value) { table_[name] = value; }

std::wstring SingleSettings::get(const std::wstring& name) const {
  // find() instead of operator[], which would insert an empty entry and could not be used in a
  // const method.
  const auto entry = table_.find(name);
  return entry == table_.end() ? std::wstring() : entry->second;
}

void SingleSettings::fill(const Settings& settings) {
  for (const Field& field : kFields) {
    std::wstring& text = table_[field.key];
    if (field.text)
      text = settings.*field.text;
    else if (field.number)
      text = intText(settings.*field.number);
    else
      text = boolText(settings.*field.flag);
  }
  // Must follow the loop, which has just stored the address untrimmed under the same key.
  table_[K::RemoteServerAddr] = trimServerAddress(settings.RemoteServerAddr);
}

Settings SingleSettings::build() {
  Settings settings;
  for (const Field& field : kFields) {
    // operator[] inserts empty text for a missing key, which is why build() is not const. The
    // field then becomes 0, false or empty; the default from the new record does not survive.
    const std::wstring& text = table_[field.key];
    if (field.text)
      settings.*field.text = text;
    else if (field.number)
      settings.*field.number = intValue(text);
    else
      settings.*field.flag = boolValue(text);
  }
  // A blank address must not select the remote connection here when the
  // same text in the settings JSON would not.
  settings.RemoteServerAddr = trimServerAddress(settings.RemoteServerAddr);
  return settings;
}

// The match is exact and case-sensitive; a further password key has to be added here to be kept
// out of logs.
bool SingleSettings::isSecret(const std::wstring& name) { return name == K::AccessPassword || name == K::UserPassword; }

std::wstring SingleSettings::logValue(const std::wstring& name, const std::wstring& value) {
  return isSecret(name) ? std::wstring() : value;
}

}  // namespace Plix10::FiscalPrinter
