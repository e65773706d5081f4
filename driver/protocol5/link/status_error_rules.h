// Which driver error a refusal stands for when the register only says
// "look at my status": its fatal bits first, then what the refused command
// could not do in the document state the status shows.
#pragma once

#include <cstdint>

namespace Plix10::FiscalPrinter::Quen {

// The error of the lowest fatal bit set; 0 when none is set.
int fatalStatusError(uint32_t fatalStatus);
// The error of a refused command (its two code characters) for the status's
// document type (low byte: open document, bit 8: interrupted).
int commandStatusError(uint8_t code1, uint8_t code2, uint32_t documentType);

}  // namespace Plix10::FiscalPrinter::Quen
