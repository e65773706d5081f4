#include "driver/protocol5/settings/pattern_types.h"

#include <array>
#include <string_view>

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr std::array<std::string_view, 6> type_str = {"unknown", "int", "string", "date", "color", "bit"};
constexpr std::array<std::string_view, 7> UI_type_str = {"unknown", "spinbox", "color", "list",
                                                         "text",    "checkbox", "ip"};
constexpr std::array<std::string_view, 4> reg_type_str = {"unknown", "int", "string", "double"};
constexpr std::array<std::string_view, 4> UI_sub_addr_str = {"unknown", "receipt", "payment", "department"};
// A date setting prints as "data" although a pattern spells it "date".
constexpr std::array<std::string_view, 6> settings_type_str = {"unknown", "int", "string", "data", "color", "bit"};

template <size_t N>
int indexOf(const std::array<std::string_view, N>& table, const std::string& text) {
  for (size_t i = 0; i < N; ++i) {
    if (table[i] == text) return static_cast<int>(i);
  }
  return 0;
}

template <size_t N>
std::string knownText(const std::array<std::string_view, N>& table, int value) {
  if (value <= 0 || static_cast<size_t>(value) >= N) return std::string();
  return std::string(table[value]);
}

}  // namespace

int ppTypes::strToType(const std::string& text) { return indexOf(type_str, text); }
int ppTypes::strToTypeUI(const std::string& text) { return indexOf(UI_type_str, text); }
int ppTypes::strToRegType(const std::string& text) { return indexOf(reg_type_str, text); }
int ppTypes::strToSubAddr(const std::string& text) { return indexOf(UI_sub_addr_str, text); }
std::string ppTypes::regTypeToStr(int type) { return knownText(reg_type_str, type); }
std::string ppTypes::settingsTypeToStr(int type) { return knownText(settings_type_str, type); }

bool varParamValues::getValue(uint32_t key, int32_t& value, std::wstring& description) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return false;
  value = found->second.first;
  description = found->second.second;
  return true;
}

bool varParamValues::getKeys(std::list<uint32_t>& keys) const {
  if (entries_.empty()) return false;
  for (const auto& entry : entries_) keys.push_back(entry.first);
  return true;
}

}  // namespace Plix10::FiscalPrinter::Quen
