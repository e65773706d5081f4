// What the journal tests share: bytes as upper-case hexadecimal pairs.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter::Quen::JournalTest {

inline std::string hex(const Utils::CmdBuf& bytes) {
  std::string out;
  // Room for a space, two digits and the terminating zero.
  char byte[4];
  for (uint32_t i = 0; i < bytes.size(); ++i) {
    // The space precedes each byte but the first, so bytes 1 and 171 give "01 AB", and an empty
    // buffer gives an empty string.
    std::snprintf(byte, sizeof(byte), i ? " %02X" : "%02X", bytes[static_cast<int>(i)]);
    out += byte;
  }
  return out;
}

inline std::string hex(const std::vector<Utils::TLV>& records) { return hex(Utils::TLV::fromTLVs(records)); }

}  // namespace Plix10::FiscalPrinter::Quen::JournalTest
