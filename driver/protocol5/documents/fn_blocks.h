// Reading numbers out of the fiscal storage's answer blocks. A block too
// short for what is read ends the operation with error 6, as the checked
// buffer's indexing does, never a read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

// Error 6 unless the block holds `count` bytes from `offset` on.
void requireBytes(const Utils::CmdBuf& block, size_t offset, size_t count);
// The little-endian number of `width` bytes (at most 4) at `offset`.
uint32_t littleEndianAt(const Utils::CmdBuf& block, size_t offset, size_t width);
// The storage's last document number: the status block's last four bytes.
uint32_t lastDocumentNumberOf(const Utils::CmdBuf& statusBlock);

}  // namespace Plix10::FiscalPrinter::Quen
