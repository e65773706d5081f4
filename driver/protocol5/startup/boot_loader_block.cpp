/*
 * Reads the register's answer at fixed little-endian offsets, plans the writes that cover an
 * image, and builds the bytes of one write. The steps lean on each other: planBootLoad counts on
 * the area end that parseBootLoaderBlock has checked, and bootWriteData uses a write's offset and
 * size unchecked, so it needs the image the plan was made for.
 */
#include "driver/protocol5/startup/boot_loader_block.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr size_t kMinBlockSize = 112;
constexpr uint32_t kSignature = 0x12345678;
constexpr uint32_t kProtocolVersion = 1;
constexpr uint64_t kAddressSpace = uint64_t{1} << 32;

// Checks no bounds: the caller must know that at + 3 lies inside bytes.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

}  // namespace

std::optional<BootLoaderBlock> parseBootLoaderBlock(const std::vector<uint8_t>& answer) {
  // The last field read ends at byte 111, so this check covers each le32 below.
  if (answer.size() < kMinBlockSize) return std::nullopt;
  if (le32(answer, 0) != kSignature || le32(answer, 100) != kProtocolVersion) return std::nullopt;
  BootLoaderBlock block;
  block.projectId = le32(answer, 12);
  block.deviceNumber = le32(answer, 20);
  block.start = le32(answer, 104);
  block.length = le32(answer, 108);
  // Summed in 64 bits: in 32 bits 0xFFFFFF00 + 0x200 would wrap to 0x100 and pass.
  if (uint64_t{block.start} + block.length > kAddressSpace) return std::nullopt;
  return block;
}

std::optional<std::vector<BootBlockWrite>> planBootLoad(const BootLoaderBlock& block, size_t imageSize) {
  if (imageSize > block.length) return std::nullopt;
  std::vector<BootBlockWrite> writes;
  writes.reserve(imageSize / kBootBlockSize + 1);
  for (size_t offset = 0; offset < imageSize; offset += kBootBlockSize) {
    const size_t size = imageSize - offset < kBootBlockSize ? imageSize - offset : kBootBlockSize;
    // Below 2^32: the area's end was checked and the image lies inside it.
    writes.push_back({static_cast<uint32_t>(uint64_t{block.start} + offset), offset, size});
  }
  return writes;
}

std::vector<uint8_t> bootWriteData(const BootBlockWrite& write, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> data;
  data.reserve(4 + write.size);
  for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<uint8_t>(write.address >> shift));
  data.insert(data.end(), image.begin() + static_cast<std::ptrdiff_t>(write.offset),
              image.begin() + static_cast<std::ptrdiff_t>(write.offset + write.size));
  return data;
}

}  // namespace Plix10::FiscalPrinter::Quen
