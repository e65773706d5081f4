// Whole-file reads and writes for the files that travel with an operation.
#pragma once

#include <optional>
#include <string>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Remote {

// The content read in 2048-byte pieces up to the end or a read error; none
// when the file cannot be opened.
std::optional<Utils::CmdBuf> readFileContent(const std::wstring& path);
// Creates or truncates the file and writes the content; false when the file
// cannot be created or the write fails.
bool writeFileContent(const std::wstring& path, const uint8_t* data, size_t size);

}  // namespace Plix10::FiscalPrinter::Remote
