// Single settings: the text value of every settings key under the key's
// name. A caller changes them one at a time; nothing takes effect until the
// whole table is applied as one new settings record.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "driver/frame/settings.h"

namespace Plix10::FiscalPrinter {

class SingleSettings {
 public:
  using Table = std::map<std::wstring, std::wstring>;

  // The 33 keys in the order they are written and read.
  static const std::vector<std::wstring>& keys();

  // Stores the value under the name, neither of them checked; the active
  // settings do not change.
  void set(const std::wstring& name, const std::wstring& value);
  // The stored value, empty text when the name has none; adds no entry.
  std::wstring get(const std::wstring& name) const;

  // Writes the text of every key from the settings; other names stay.
  void fill(const Settings& settings);

  // A new record (defaults and host-terminal overrides) with every field
  // taken from the table. Never fails: a text that is not a whole decimal
  // integer reads as 0 or false. A key without an entry gets one with empty
  // text. RemoteServerAddr is trimmed of spaces, as on the JSON path, so a
  // value of spaces only selects no remote connection.
  Settings build();

  const Table& table() const { return table_; }

  // True for names whose value must never reach a log.
  static bool isSecret(const std::wstring& name);
  // The value as it may be logged: empty for a secret name.
  static std::wstring logValue(const std::wstring& name, const std::wstring& value);

 private:
  Table table_;
};

}  // namespace Plix10::FiscalPrinter
