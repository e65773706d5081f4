/*
 * Converts pattern words to table positions and back, and looks up a setting's allowed values by
 * key.
 */
#include "driver/protocol5/settings/pattern_types.h"

#include <vector>

#include "driver/frame/pp_types.h"

namespace Plix10::FiscalPrinter::ppTypes {

namespace {

// A miss returns 0, the same as a match on the first entry, so that entry must stay the "unknown"
// word.
int indexOf(const std::vector<std::string>& table, const std::string& text) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == text) return static_cast<int>(i);
  }
  return 0;
}

// The sign is tested before the cast, which would turn -1 into a huge index. 0 gives an empty
// text, not the table's first word.
std::string knownText(const std::vector<std::string>& table, int value) {
  if (value <= 0 || static_cast<size_t>(value) >= table.size()) return std::string();
  return table[value];
}

}  // namespace

int strToType(const std::string& text) { return indexOf(type_str, text); }
int strToTypeUI(const std::string& text) { return indexOf(UI_type_str, text); }
int strToRegType(const std::string& text) { return indexOf(reg_type_str, text); }
int strToSubAddr(const std::string& text) { return indexOf(UI_sub_addr_str, text); }
std::string regTypeToStr(int type) { return knownText(reg_type_str, type); }
std::string settingsTypeToStr(int type) { return knownText(settings_type_str, type); }

}  // namespace Plix10::FiscalPrinter::ppTypes

namespace Plix10::FiscalPrinter::Quen {

// On a miss both outputs keep their old contents.
bool varParamValues::getValue(uint32_t key, int32_t& value, std::wstring& description) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return false;
  value = found->second.first;
  description = found->second.second;
  return true;
}

// Appends without clearing, so the caller should pass an empty list.
bool varParamValues::getKeys(std::list<uint32_t>& keys) const {
  if (entries_.empty()) return false;
  for (const auto& entry : entries_) keys.push_back(entry.first);
  return true;
}

}  // namespace Plix10::FiscalPrinter::Quen
