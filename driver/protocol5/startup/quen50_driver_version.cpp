#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

// The register keeps the version for its service reports only; a register
// that refuses or misses it must not stop the start-up or the login that
// announces it. The refusal itself is already in the log.
void Quen50FiscalPrinter::sendDriverVersion() {
  try {
    querySystem('!', 'a', {driverVersionToBuffer()});
  } catch (const Utils::Exception&) {
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
