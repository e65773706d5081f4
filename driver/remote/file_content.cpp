/*
 * Moves whole files between disk and memory as raw bytes, reporting failure through the return
 * value.
 */
#include "driver/remote/file_content.h"

#include <fstream>

#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Remote {

std::optional<Utils::CmdBuf> readFileContent(const std::wstring& path) {
  std::ifstream file(Utils::Encodings::wstr_to_utf8(path), std::ios::binary);
  if (!file.is_open()) return std::nullopt;
  Utils::CmdBuf content;
  char piece[2048];
  while (file) {
    file.read(piece, sizeof(piece));
    // The last short read sets the stream's failure state yet still delivers bytes, so the count
    // decides: 5000 bytes arrive as 2048, 2048 and 904.
    const std::streamsize count = file.gcount();
    if (count <= 0) break;
    content.append(reinterpret_cast<const uint8_t*>(piece), static_cast<size_t>(count));
  }
  return content;
}

bool writeFileContent(const std::wstring& path, const uint8_t* data, size_t size) {
  std::ofstream file(Utils::Encodings::wstr_to_utf8(path), std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return false;
  if (size > 0) file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Flushing first lets a late write error show in the state returned.
  file.flush();
  return static_cast<bool>(file);
}

}  // namespace Plix10::FiscalPrinter::Remote
