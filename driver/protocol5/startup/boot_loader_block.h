// The boot loader's information block and the plan of a load into its
// firmware area. The block comes from the register and is checked before a
// single byte of firmware is written: an area that does not fit the 32-bit
// address space is as wrong as a bad signature, and an image longer than the
// area is refused instead of being cut or written past the area's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Plix10::FiscalPrinter::Quen {

struct BootLoaderBlock {
  uint32_t projectId = 0;
  uint32_t deviceNumber = 0;
  uint32_t start = 0;
  uint32_t length = 0;
};

// Nothing for a block that is short, carries another signature or protocol
// version, or whose area ends beyond the 32-bit address space.
std::optional<BootLoaderBlock> parseBootLoaderBlock(const std::vector<uint8_t>& answer);

struct BootBlockWrite {
  uint32_t address = 0;
  size_t offset = 0;  // into the image
  size_t size = 0;
};

inline constexpr size_t kBootBlockSize = 256;

// The writes that load the image into the area in blocks of 256 bytes; an
// image longer than the area gives nothing (the caller refuses it).
std::optional<std::vector<BootBlockWrite>> planBootLoad(const BootLoaderBlock& block, size_t imageSize);

// The data of one block write: the address, little-endian, then the bytes.
std::vector<uint8_t> bootWriteData(const BootBlockWrite& write, const std::vector<uint8_t>& image);

}  // namespace Plix10::FiscalPrinter::Quen
