/*
 * Holds the one state of the fake driver and converts between its two text forms: wide strings for
 * texts, and UTF-8 for the strings inside JSON settings. Default settings are built as typed JSON
 * values, and their types later decide how settingText spells them, with strings passing through
 * fromUtf8 on the way out.
 */
#include "fake_driver_state.h"

namespace FakeDriver {

// Built on the first call and shared by every caller after it. No lock is taken here, so callers
// must hold the state's mutex while they use the reference.
State& state() {
  static State s;
  return s;
}

// wchar_t holds one code point here; nothing is validated, the tests choose the texts.
std::string toUtf8(const std::wstring& text) {
  std::string out;
  for (wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // For example 0x422 gives 0xD0 (0xC0 | 0x10) and 0xA2 (0x80 | 0x22).
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::wstring fromUtf8(const std::string& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte alone sets the length: 0xD0 means one more byte, and its low five bits, 0x10,
    // start the code point.
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // The size check keeps a sequence cut off at the end from reading past the text; the bits
    // gathered so far are still appended as a character.
    for (int k = 1; k <= extra && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// The driver's keys and defaults after a reset.
Json::Value defaultSettings() {
  // Each call builds a new object, so changing one copy leaves the others alone.
  Json::Value s(Json::objectValue);
  s["LibraryPath"] = "";
  s["ScriptsPath"] = "";
  s["Model"] = 500;
  s["AccessPassword"] = "";
  s["UserPassword"] = "";
  s["Port"] = 3;
  s["BaudRate"] = 115200;
  s["Bits"] = 8;
  s["Parity"] = 0;
  s["StopBits"] = 0;
  s["IPAddress"] = "192.168.1.10";
  s["IPPort"] = 5555;
  s["MACAddress"] = "FF:FF:FF:FF:FF:FF";
  s["ComFile"] = "/dev/ttyMT1";
  s["UsbDevicePath"] = "auto";
  s["OfdChannel"] = 2;
  s["AutoEnableBluetooth"] = true;
  s["AutoDisableBluetooth"] = false;
  s["DocumentsJournalPath"] = "";
  s["UseDocumentsJournal"] = false;
  s["AutoReconnect"] = true;
  s["InvertCashDrawerStatus"] = false;
  s["RemoteServerAddr"] = "";
  s["RemoteServerConnectionTimeout"] = 10000;
  s["ValidateMarksWithFnmOnly"] = false;
  s["AutoMeasurementUnit"] = false;
  s["SilentReboot"] = 0;
  s["AutoTimeSync"] = false;
  s["AutoTimeSyncTime"] = 15;
  s["MergeReceiptItems"] = 0;
  s["TimeZone"] = 2;
  s["RemoteTimeout"] = 0;
  s["UseCommodityNameForAdvance"] = false;
  return s;
}

// The JSON type picks the form: true gives "true", 115200 gives "115200". Null, fractions, arrays
// and objects give an empty text, just as an empty string does.
std::wstring settingText(const Json::Value& value) {
  if (value.isBool()) return value.asBool() ? L"true" : L"false";
  if (value.isIntegral()) return std::to_wstring(value.asInt64());
  if (value.isString()) return fromUtf8(value.asString());
  return {};
}

}  // namespace FakeDriver
