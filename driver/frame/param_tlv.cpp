/*
 * Turns a parameter into bytes and a byte sequence back into parameters. Encoding writes tag,
 * length and value one after another; decoding walks that layout from the start, where the length
 * of one record gives the start of the next. Both go through the same pair of 16-bit helpers,
 * which have to agree on the byte order.
 */
#include "driver/frame/param_tlv.h"

#include <bit>

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

void put16(Utils::CmdBuf& buffer, uint16_t value) {
  const uint8_t low = static_cast<uint8_t>(value & 0xFF);
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  buffer.push_back(kHostBigEndian ? high : low);
  buffer.push_back(kHostBigEndian ? low : high);
}

// Checked reads: a header cut short raises the buffer's own error 6.
uint16_t get16(const Utils::CmdBuf& buffer, int offset) {
  const uint8_t first = buffer[offset];
  const uint8_t second = buffer[offset + 1];
  return kHostBigEndian ? static_cast<uint16_t>(first << 8 | second) : static_cast<uint16_t>(second << 8 | first);
}

}  // namespace

Utils::CmdBuf ParamTLV::encode() const {
  Utils::CmdBuf result;
  put16(result, tag_);
  put16(result, static_cast<uint16_t>(value_.size() & 0xFFFF));
  result.append(value_);
  return result;
}

std::vector<ParamTLV> ParamTLV::decode(const Utils::CmdBuf& buffer) {
  std::vector<ParamTLV> records;
  size_t offset = 0;
  while (offset < buffer.size()) {
    const uint16_t tag = get16(buffer, static_cast<int>(offset));
    const uint16_t length = get16(buffer, static_cast<int>(offset + 2));
    records.emplace_back(tag, buffer.mid(offset + 4, length));
    // Moves by the declared length even if mid returned fewer bytes, so an overlong last record
    // ends the loop. A zero length still moves by 4.
    offset += 4 + static_cast<size_t>(length);
  }
  return records;
}

}  // namespace Plix10::FiscalPrinter::Quen
