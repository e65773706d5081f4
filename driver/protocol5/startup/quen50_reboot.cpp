// Restarting the register and waiting for it is not carried out yet: the
// restart answers "not supported" until it is.
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

void Quen50FiscalPrinter::doRebootWithWait() { throw Utils::Exception(11, L""); }

}  // namespace Plix10::FiscalPrinter::Quen
