// Turns a cached firmware file back into the image loaded into the
// register: AES-256-CBC without padding, then one zlib stream. The file
// comes from the network: an image that does not decode whole (a length
// that is no multiple of the cipher block, a broken stream, a checksum that
// does not match, more output than any firmware has) is never handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/protocol5/startup/updater_protocol.h"

namespace Plix10::FiscalPrinter::Quen {

// Far above any register's firmware, far below what would hurt the host.
inline constexpr size_t kMaxFirmwareImageBytes = 64u << 20;

// Logs one error line on failure and leaves the image empty.
bool decodeFirmwareImage(const std::vector<uint8_t>& file, const UpdaterKey& key, std::vector<uint8_t>& image,
                         size_t maxImageBytes = kMaxFirmwareImageBytes);

// The inverse, for tests and tools that make images: zlib, then AES-256-CBC,
// the last block filled with zero bytes.
std::vector<uint8_t> encodeFirmwareImage(const std::vector<uint8_t>& image, const UpdaterKey& key);

}  // namespace Plix10::FiscalPrinter::Quen
