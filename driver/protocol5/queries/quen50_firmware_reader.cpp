// The register's firmware image, read from its firmware store in blocks of
// at most 256 bytes. Two kinds of image carry a header with their size; an
// image of any other kind has none and ends with the register's first short
// block.
#include <algorithm>
#include <cstdint>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/fn_answer_reader.h"
#include "driver/protocol5/queries/quen50_record_readers.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr uint32_t kShortHeaderKind = 0xF82C91F2;
constexpr uint32_t kLongHeaderKind = 0xE8D40889;
constexpr uint32_t kShortHeaderSize = 8;
constexpr uint32_t kLongHeaderSize = 128;

Utils::CmdBuf firmwareReaderDecimal(uint32_t value) {
  const std::string text = std::to_string(value);
  return Utils::CmdBuf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

Utils::CmdBuf Quen50DownloadFirmwareReport::readBlock(uint32_t offset, uint32_t length) {
  const Fields answer =
      device_->querySystem(0x22, 0x34, {firmwareReaderDecimal(offset), firmwareReaderDecimal(length)}, -1, 0, true);
  return answer.size() == 0 ? Utils::CmdBuf() : answer[0];
}

void Quen50DownloadFirmwareReport::readAll() {
  firmware_ = Utils::CmdBuf();
  const Utils::CmdBuf firstWord = readBlock(0, 4);
  const uint32_t kind = FnAnswer::u32At(firstWord, 0);
  // The size field counts the image behind the header; an image without a
  // header is bounded only by the register's short last block (and by the
  // cap, against a register that never sends one).
  uint32_t position = 4;
  uint64_t end = UINT64_MAX;
  bool bounded = true;
  if (kind == kShortHeaderKind) {
    end = uint64_t{kShortHeaderSize} + FnAnswer::u32At(readBlock(4, 4), 0);
    position = kShortHeaderSize;
  } else if (kind == kLongHeaderKind) {
    readBlock(4, 2);
    end = uint64_t{kLongHeaderSize} + FnAnswer::u32At(readBlock(6, 4), 0);
    position = kLongHeaderSize;
  } else {
    firmware_.append(firstWord.mid(0, 4));
    bounded = false;
  }
  while (position < end) {
    const uint32_t length =
        bounded ? static_cast<uint32_t>(std::min<uint64_t>(kBlockSize, end - position)) : kBlockSize;
    const Utils::CmdBuf block = readBlock(position, length);
    if (block.size() == 0) return;
    firmware_.append(block);
    if (firmware_.size() > RecordLimits::kMaxFirmwareBytes) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
    position += block.size();
    if (block.size() < kBlockSize) return;
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
