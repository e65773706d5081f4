// One record of the network relay on link channel 0xC4: command byte,
// one length byte, value. Records follow each other without separators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

struct E2U_TLV {
  E2U_TLV() = default;
  E2U_TLV(uint8_t command, const Utils::CmdBuf& value) : command(command), value(value) {}

  // The length byte keeps only the low eight bits: no record the relay
  // builds carries more than 255 bytes.
  std::vector<uint8_t> encode() const;
  bool isEmpty() const { return value.empty(); }

  uint8_t command = 0;
  Utils::CmdBuf value;
};

// Cuts the first whole record off the front of `stream`; false (and the
// stream untouched) while the record is not complete yet.
bool takeE2uRecord(std::vector<uint8_t>& stream, E2U_TLV& record);

// The name the log gives the command, the slot number filled in.
std::wstring e2uCommandName(uint8_t command);

}  // namespace Plix10::FiscalPrinter::Quen
