// The texts of a failed key renewal: what the storage's refusal of the
// keys server's answer says, and the lines the renewal report prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

// The description of the storage's refusal (its error number as extended
// code) from the bytes it answered; nothing when the code has no reading.
std::optional<std::wstring> keysAnswerDescription(int extendedCode, const Utils::CmdBuf& bytes);

// The report's closing lines for a renewal that failed with this error.
std::vector<std::wstring> keysFailureLines(int code, int extendedCode);

}  // namespace Plix10::FiscalPrinter::Quen
