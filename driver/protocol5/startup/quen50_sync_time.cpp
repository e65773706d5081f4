// The clock repair after the register reports a clock failure.
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

// No model's clock is looked after yet: nothing is set, so the failure
// stays the caller's to see.
bool Quen50FiscalPrinter::syncTime() { return false; }

}  // namespace Plix10::FiscalPrinter::Quen
