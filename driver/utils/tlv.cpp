#include "driver/utils/tlv.h"

#include "driver/utils/byte_order.h"
#include "driver/utils/exception.h"

namespace Plix10::Utils {
namespace {

using NumberUtils::ByteOrder;

const ByteOrder kHostOrder = NumberUtils::HostBigEndian() ? NumberUtils::BigEndian : NumberUtils::LittleEndian;
constexpr size_t kHeaderSize = 4;
constexpr size_t kMaxValueSize = 0xFFFF;

void padEnd(CmdBuf& value, size_t width, uint8_t fill) {
  if (value.size() < width) value.resize(width, fill);
}

void padFront(CmdBuf& value, size_t width, uint8_t fill) {
  if (value.size() >= width) return;
  CmdBuf padded;
  padded.resize(width - value.size(), fill);
  value = padded + value;
}

// The fiscal storage expects some tags at a fixed width; shorter values
// are filled up, longer ones are never cut.
CmdBuf normalised(uint16_t tag, const CmdBuf& original) {
  CmdBuf value(original);
  switch (tag) {
    case 1016:
    case 1017:
    case 1018:
    case 1203:
    case 1226:
    case 1228:
      padEnd(value, 12, 0x20);
      break;
    case 1037:
      padFront(value, 16, 0x30);
      padEnd(value, 20, 0x20);
      break;
    case 1205:
    case 1290:
      padEnd(value, 4, 0x00);
      break;
    case 1230:
    case 1244:
      padEnd(value, 3, 0x20);
      break;
    case 1029: {
      // The value arrives as a little-endian number (100, 105, 110, 120) and
      // the storage wants its one-byte code. Reading the first byte of an
      // empty value fails with the buffer's index error.
      const uint8_t* first = &value[0];
      const uint32_t number = NumberUtils::fromBuffByOrder<uint32_t>(first, static_cast<int>(value.size()),
                                                                     NumberUtils::LittleEndian, kHostOrder);
      uint8_t code = 0;
      switch (number) {
        case 100:
          code = 1;
          break;
        case 105:
          code = 2;
          break;
        case 110:
          code = 3;
          break;
        case 120:
          code = 4;
          break;
        default:
          break;
      }
      if (code != 0) {
        value.clear();
        value.push_back(code);
      }
      break;
    }
    default:
      break;
  }
  return value;
}

}  // namespace

CmdBuf TLV::encode() const {
  const CmdBuf body = normalised(tag, value);
  // A longer value would get a truncated length and corrupt every record
  // after it, so it is refused.
  if (body.size() > kMaxValueSize) throw Exception(6, L"");

  uint8_t header[kHeaderSize];
  NumberUtils::toBuffByOrder<uint32_t>(header, 2, tag, NumberUtils::LittleEndian, kHostOrder);
  NumberUtils::toBuffByOrder<uint32_t>(header + 2, 2, body.size(), NumberUtils::LittleEndian, kHostOrder);
  CmdBuf encoded(header, kHeaderSize);
  encoded.append(body);
  return encoded;
}

CmdBuf TLV::fromTLVs(const std::vector<TLV>& records) {
  CmdBuf encoded;
  for (const TLV& record : records) encoded.append(record.encode());
  return encoded;
}

std::vector<TLV> TLV::decode(const CmdBuf& buffer) {
  std::vector<TLV> records;
  const uint8_t* bytes = buffer.constData();
  const size_t size = buffer.size();
  size_t position = 0;
  while (position < size) {
    if (size - position < kHeaderSize) break;
    const uint16_t tag =
        NumberUtils::fromBuffByOrder<uint16_t>(bytes + position, 2, NumberUtils::LittleEndian, kHostOrder);
    const uint16_t length =
        NumberUtils::fromBuffByOrder<uint16_t>(bytes + position + 2, 2, NumberUtils::LittleEndian, kHostOrder);
    if (length > size - position - kHeaderSize) break;
    records.emplace_back(tag, CmdBuf(bytes + position + kHeaderSize, length));
    position += kHeaderSize + length;
  }
  return records;
}

}  // namespace Plix10::Utils
