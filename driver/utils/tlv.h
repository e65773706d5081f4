// Tag-length-value records of fiscal documents: a 16-bit tag, a 16-bit
// length and the value bytes, all integers little-endian. A record list is
// the plain concatenation of encoded records.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/utils/cmd_buf.h"

namespace Plix10::Utils {

struct TLV {
  uint16_t tag = 0;
  CmdBuf value;  // as the caller set it, before width normalisation

  TLV() = default;
  TLV(uint16_t tag, const CmdBuf& value) : tag(tag), value(value) {}

  // Header and value, with the fixed widths the fiscal storage expects for
  // a few tags. A value longer than 65535 bytes after normalisation cannot
  // be described by the 16-bit length and is refused with error 6.
  CmdBuf encode() const;

  static CmdBuf fromTLVs(const std::vector<TLV>& records);
  // Reads records from offset 0 and stops, without error, at the first one
  // whose header or value does not fit in the rest of the buffer.
  static std::vector<TLV> decode(const CmdBuf& buffer);
};

}  // namespace Plix10::Utils
