#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

// Read by every exchange under the query mutex; an exchange already past
// its check completes.
void Quen50FiscalPrinter::setUpdateTID(long threadId) { updaterThreadId_.store(threadId); }

}  // namespace Plix10::FiscalPrinter::Quen
