#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

// The one list of what the device keeps from the register between
// operations. Nothing is kept yet.
void Quen50FiscalPrinter::resetCachedAttrubutes() {}

}  // namespace Plix10::FiscalPrinter::Quen
