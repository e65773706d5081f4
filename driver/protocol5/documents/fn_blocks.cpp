/*
 * Reads little-endian numbers from storage blocks, checking the length before the bytes are
 * touched.
 */
#include "driver/protocol5/documents/fn_blocks.h"

#include "driver/capi/libplix10.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

void requireBytes(const Utils::CmdBuf& block, size_t offset, size_t count) {
  if (block.size() < offset + count) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
}

uint32_t littleEndianAt(const Utils::CmdBuf& block, size_t offset, size_t width) {
  if (width > 4) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
  requireBytes(block, offset, width);
  const uint8_t* bytes = block.constData() + offset;
  uint32_t value = 0;
  // Lowest byte first: 10 27 00 00 gives 0x10 + 0x2700 = 10000.
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  return value;
}

uint32_t lastDocumentNumberOf(const Utils::CmdBuf& statusBlock) {
  // Must precede the subtraction below: sizes are unsigned, so a 3-byte block would wrap to a huge
  // offset.
  if (statusBlock.size() < 4) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
  return littleEndianAt(statusBlock, statusBlock.size() - 4, 4);
}

}  // namespace Plix10::FiscalPrinter::Quen
