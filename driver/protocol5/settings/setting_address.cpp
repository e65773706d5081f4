/*
 * Turns the colon-separated address text of a setting into a typed address. The text is split into
 * parts, the first part picks the family, and the family decides which later parts are read as
 * numbers; missing parts count as 0.
 */
#include "driver/protocol5/settings/setting_address.h"

#include <charconv>
#include <vector>

namespace Plix10::FiscalPrinter::Quen {
namespace {

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
    parts.push_back(text.substr(start, colon - start));
  // The tail is added even when empty, so there is always at least one part and parts[0] is valid
  // for an empty text.
  parts.push_back(text.substr(start));
  return parts;
}

int number(const std::vector<std::string>& parts, size_t index) {
  int value = 0;
  // from_chars leaves `value` alone when no number is found, so "user:x" gives index 0, as plain
  // "user" does.
  if (index < parts.size()) std::from_chars(parts[index].data(), parts[index].data() + parts[index].size(), value);
  return value;
}

}  // namespace

SettingAddress parseSettingAddress(const char* address) {
  SettingAddress result;
  if (!address) return result;
  const std::vector<std::string> parts = split(address);
  const std::string& family = parts[0];
  if (family == "0" || family == "minipos") {
    result.family = family == "0" ? SettingAddress::Family::System : SettingAddress::Family::MiniPos;
    result.code1 = static_cast<uint8_t>(number(parts, 1));
    result.readCode2 = static_cast<uint8_t>(number(parts, 2));
    result.writeCode2 = static_cast<uint8_t>(number(parts, 3));
    result.index = number(parts, 4);
  } else if (family == "user") {
    result.family = SettingAddress::Family::User;
    result.index = number(parts, 1);
  } else if (family == "cliche") {
    result.family = SettingAddress::Family::Cliche;
    result.index = number(parts, 1);
  } else if (family == "file") {
    result.family = SettingAddress::Family::File;
  }
  return result;
}

}  // namespace Plix10::FiscalPrinter::Quen
