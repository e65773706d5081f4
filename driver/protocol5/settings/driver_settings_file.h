// Settings that the register does not store: the driver keeps them itself,
// per device, in "<serial number>.json" of its tables folder (the default
// cashier, the payment forms of payment types 6 to 10, section registration,
// the cash-drawer rules, the addition to the cashier tag). This is that file
// in memory; only a save writes it. None of the operations reports an error
// to its caller, except that a save says whether it wrote the file.
#pragma once

#include <functional>
#include <string>

#include <json/value.h>

namespace Plix10::FiscalPrinter::Quen {

// How the settings learn the device's serial number without knowing the
// exchange with the register.
struct SerialNumberSource {
  // The serial number the device object holds now; never talks to the register.
  std::function<std::wstring()> known;
  // Asks the register (the device information query), which stores the
  // serial number where `known` finds it; throws Utils::Exception on failure.
  std::function<void()> query;
};

class DriverSettingsFile {
 public:
  static constexpr const char* TAG = "FiscalPrinter";

  explicit DriverSettingsFile(SerialNumberSource serial);

  // The file's full path. An unknown or unusable serial number is asked
  // again first; when it still cannot name a file, one error line is
  // logged and the path is empty.
  std::wstring tablesFilePath();
  // "<serial number>.json" for the key-value cache; it never asks the
  // register. Empty when the serial number cannot name a file: the caller
  // then leaves the cache alone.
  std::wstring cacheFileName() const;

  // Reads the file anew, adds the missing defaults and writes it back.
  // Without a usable file name the defaults are kept in memory only.
  void loadJsonSettings();
  // The member of the setting's number, null when absent; loads first when
  // nothing is loaded yet.
  Json::Value readJsonSetting(int number);
  // The member as the document steps and the settings operations take it.
  // The driver stores integers as JSON numbers and texts as strings, and a
  // file written by hand may hold a boolean for a switch: a number gives
  // its decimal text, a string its text, a boolean "1" or "0"; anything
  // else, and an absent member, the empty text.
  std::wstring readTextSetting(int number);
  // The same member as a switch: on when its text is a number other than 0.
  bool readFlagSetting(int number);
  // Sets the member in memory; the next save writes it.
  void writeJsonSetting(int number, const Json::Value& value);
  // Removes the member, saves and loads again, so a default comes back.
  void removeJsonSetting(int number);
  // Writes the whole value to the file (loads instead when nothing is
  // loaded). True when the file now holds it.
  bool saveJsonSettings();
  // Deletes the file; memory is left as it is.
  void removeJsonSettings();
  // The file then holds the defaults only; true when it was written.
  bool resetJsonSettings();

 private:
  class Use;
  friend class Use;

  std::wstring resolvePath();
  void ensureLoaded();
  // True when the file was written.
  bool load(const std::wstring& path);
  bool save(const std::wstring& path);
  bool keepDamagedFile(const std::string& path, const std::string& content);

  SerialNumberSource serial_;
  Json::Value settings_;  // null until the first load
  // No usable serial number at the last load: the values live in memory
  // only, and the members written since then are laid over the file once
  // a usable serial number names it.
  bool detached_ = false;
  Json::Value writtenWhileDetached_;
  // One path per outer operation, so that a remove (save and load) asks the
  // register at most once and logs a refused serial number once.
  int useDepth_ = 0;
  bool pathResolved_ = false;
  std::wstring usePath_;
};

}  // namespace Plix10::FiscalPrinter::Quen
