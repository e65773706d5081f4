#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

// The one list of what the device keeps from the register between
// operations. It sends nothing and cannot fail: it runs whenever the
// register may have been reset, replaced or registered anew.
void Quen50FiscalPrinter::resetCachedAttrubutes() {
  Utils::Threading::ScopedMutex guard(queryMutex_);
  queryCache_.registrationParams.clear();
  queryCache_.ffdVersion.store(0);
  queryCache_.fnDocumentCommand.store(-1);
  defaultFont_ = -1;
  paperInfo_.clear();
}

}  // namespace Plix10::FiscalPrinter::Quen
