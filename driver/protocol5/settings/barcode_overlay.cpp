/*
 * Builds the inner TLV records for a code with texts over it: alignment, scale and content of the
 * code first, then the texts in queue order. The attribute and alignment last in force are carried
 * from text to text, so records 5 and 6 appear only before a text that changes them.
 */
#include "driver/protocol5/settings/barcode_overlay.h"

#include "driver/capi/libplix10.h"
#include "driver/frame/param_tlv.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Low byte first: 0x81 becomes 81 00 00 00.
Utils::CmdBuf littleEndian32(uint32_t value) {
  Utils::CmdBuf bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  return bytes;
}

Utils::CmdBuf byteOf(uint8_t value) {
  Utils::CmdBuf bytes;
  bytes.push_back(value);
  return bytes;
}

}  // namespace

Utils::CmdBuf overlayRecords(const Receipt::ItemBarcode& barcode, const ItemList& texts, uint32_t defaultAttribute) {
  Utils::CmdBuf block;
  block.append(ParamTLV(1, byteOf(barcode.getAlignment() == LIBPLIX_ALIGNMENT_LEFT ? 0 : 1)).encode());
  Utils::CmdBuf scale = byteOf(0x06);
  scale.push_back(0x02);
  scale.push_back(0x00);
  scale.push_back(static_cast<uint8_t>(barcode.getScale()));
  block.append(ParamTLV(2, scale).encode());
  block.append(ParamTLV(3, Utils::CmdBuf::fromString(Utils::Encodings::wstr_to_utf8(barcode.getBarcode()))).encode());
  uint32_t attribute = defaultAttribute;
  int alignment = LIBPLIX_ALIGNMENT_LEFT;
  for (const auto& queued : texts) {
    const auto& text = static_cast<const Receipt::ItemText&>(*queued);
    // A text without a font keeps the previous one; the mask drops the size bits 0x80 and 0x40, so
    // double width does not leak into the next text.
    uint32_t own = text.getFont() >= 0 ? static_cast<uint32_t>(text.getFont()) : (attribute & 0x3F);
    if (text.isDoubleWidth()) own += 0x80;
    if (text.isDoubleHeight()) own += 0x40;
    if (own != attribute) {
      block.append(ParamTLV(5, littleEndian32(own)).encode());
      attribute = own;
    }
    if (text.getAlignment() != alignment) {
      // Maps 0 to 16, 1 to 0 and 2 to 8.
      block.append(ParamTLV(6, littleEndian32(static_cast<uint32_t>((text.getAlignment() + 2) % 3 * 8))).encode());
    }
    alignment = text.getAlignment();
    block.append(ParamTLV(4, Utils::CmdBuf::fromString(text.getText(), Utils::Encodings::Cp866)).encode());
  }
  return block;
}

}  // namespace Plix10::FiscalPrinter::Quen
