// Printing a part of the cliché the register keeps: 1 is the part that
// closes a document, 2 the part that opens the next.
#include <string>

#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

void Quen50FiscalPrinter::doPrintCliche(int part) {
  queryFiscal('P', 'E', {Utils::CmdBuf::fromString(std::to_string(part))});
}

}  // namespace Plix10::FiscalPrinter::Quen
