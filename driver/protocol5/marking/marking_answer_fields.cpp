/*
 * Reads the text fields of an answer as numbers and flags and turns numbers back into text; a
 * missing or malformed field becomes 0 or false instead of an exception.
 */
#include "driver/protocol5/marking/marking_answer_fields.h"

#include <charconv>
#include <string>

namespace Plix10::FiscalPrinter::Quen {

uint32_t markingNumberField(const std::vector<Utils::CmdBuf>& fields, size_t index) {
  if (index >= fields.size() || fields[index].empty()) return 0;
  const char* begin = reinterpret_cast<const char*>(fields[index].constData());
  const char* end = begin + fields[index].size();
  uint32_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // The digits must fill the whole field: "12" gives 12, while "12x" and "4294967296", which
  // overflows 32 bits, give 0.
  return error == std::errc() && stop == end ? value : 0;
}

bool markingFlagField(const std::vector<Utils::CmdBuf>& fields, size_t index) {
  return index < fields.size() && fields[index] == Utils::CmdBuf::fromString(std::string("1"));
}

Utils::CmdBuf decimalText(uint64_t value) { return Utils::CmdBuf::fromString(std::to_string(value)); }

}  // namespace Plix10::FiscalPrinter::Quen
