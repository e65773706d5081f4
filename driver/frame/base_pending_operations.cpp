// Operations that the base device carries for every device but whose own
// code has not joined the build yet. Each answers honestly with error 11
// until then; the file that brings an operation removes its line here.
#include "driver/frame/base_fiscal_printer.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {

#define PLIX_PENDING(name)                                                                        \
  void BaseFiscalPrinter::name(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) { \
    throw Utils::Exception(11, L"");                                                              \
  }

PLIX_PENDING(execDriverScript)
PLIX_PENDING(uploadDriverScript)
PLIX_PENDING(execDriverScriptByID)
PLIX_PENDING(getRemoteServerInfo)

#undef PLIX_PENDING

}  // namespace Plix10::FiscalPrinter
