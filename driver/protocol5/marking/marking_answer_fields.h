// Reading the register's marking answers: decimal numbers as text, flags
// that are exactly "1", fields that may be missing.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

// The field as an unsigned decimal; a missing field or one that is not a
// number reads as 0.
uint32_t markingNumberField(const std::vector<Utils::CmdBuf>& fields, size_t index);
bool markingFlagField(const std::vector<Utils::CmdBuf>& fields, size_t index);
Utils::CmdBuf decimalText(uint64_t value);

}  // namespace Plix10::FiscalPrinter::Quen
