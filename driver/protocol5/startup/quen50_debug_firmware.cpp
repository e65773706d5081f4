// Whether the register runs a development firmware, which is not held to
// the version limits of released ones.
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

bool Quen50FiscalPrinter::isDebugFirmware() {
  try {
    const Fields answer = queryFiscal('2', '4', {Utils::CmdBuf::fromString(std::string("1"))});
    if (answer.size() < 2) return false;
    const Utils::CmdBuf& flag = answer[1];
    return flag.size() == 1 && flag[0] == '1';
  } catch (const Utils::Exception&) {
    // A register that cannot say is taken for a released firmware.
    return false;
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
