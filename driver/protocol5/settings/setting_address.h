// Where a setting lives, read from its descriptor's address text:
// "0:code1:readCode2:writeCode2:field" (system group),
// "minipos:code1:readCode2:writeCode2:field" (mini-POS group), "user:n",
// "cliche:n" or "file".
#pragma once

#include <cstdint>
#include <string>

namespace Plix10::FiscalPrinter::Quen {

struct SettingAddress {
  enum class Family { System, MiniPos, User, File, Cliche, Other };
  Family family = Family::Other;
  uint8_t code1 = 0;
  uint8_t readCode2 = 0;
  uint8_t writeCode2 = 0;
  // The field of a group, or n of "user:n" and "cliche:n".
  int index = 0;

  bool isGroup() const { return family == Family::System || family == Family::MiniPos; }
};

// A null or unknown address is the family Other, which stores nothing.
SettingAddress parseSettingAddress(const char* address);

}  // namespace Plix10::FiscalPrinter::Quen
