// The code type the fiscal storage needs for a check, with the positions of
// the check elements 91 and 92 inside the code.
#pragma once

#include <cstdint>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

struct MarkingCodeType {
  uint32_t codeType = 0;
  uint32_t tag91Position = 0;
  uint32_t tag92Position = 0;
};

// Works the type out of the code itself. Never fails: a code the GS1
// parser refuses is taken as a code without a check part.
MarkingCodeType detectMarkingCodeType(const Utils::CmdBuf& code);

// The type for the requested one: 0 and 1 as they are, 2 to 5 with the
// positions the parser finds, 256 detected; anything else is error 244.
MarkingCodeType engineMarkingCodeType(uint32_t requestedType, const Utils::CmdBuf& code);

}  // namespace Plix10::FiscalPrinter::Quen
