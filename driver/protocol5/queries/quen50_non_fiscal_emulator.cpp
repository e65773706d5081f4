#include "driver/protocol5/queries/quen50_non_fiscal_emulator.h"

#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

// Declines every request until the placeholder answers are built, so the
// register's own storage always answers.
void Quen50NonFiscalEmulator::fnQueryData(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  (void)device_;
  throw Utils::Exception(11, L"");
}

}  // namespace Plix10::FiscalPrinter::Quen
