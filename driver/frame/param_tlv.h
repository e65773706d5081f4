// One parameter of a script built into the cash register: a 16-bit tag, a
// 16-bit length and the value bytes, both integers in the process byte
// order. A parameter sequence is the concatenation of the encodings.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

class ParamTLV {
 public:
  ParamTLV(uint16_t tag, const Utils::CmdBuf& value) : tag_(tag), value_(value) {}

  uint16_t tag() const { return tag_; }
  const Utils::CmdBuf& value() const { return value_; }

  // The 4-byte header and the value; the length is taken modulo 65536.
  Utils::CmdBuf encode() const;

  // The records of a sequence, in order. A length past the end gives the
  // record the bytes that are there; fewer than four header bytes at a
  // record's start fail with the buffer's error 6.
  static std::vector<ParamTLV> decode(const Utils::CmdBuf& buffer);

 private:
  uint16_t tag_;
  Utils::CmdBuf value_;
};

}  // namespace Plix10::FiscalPrinter::Quen
