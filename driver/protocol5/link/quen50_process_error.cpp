// What a command refused by the register becomes.
#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/link/transport_errors.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr int kInvalidMode = 12;
}  // namespace

Utils::CmdBuf Quen50FiscalPrinter::processError(int code, Transport* transport, const Utils::CmdBuf& command,
                                                int timeout, int flags) {
  try {
    convertAndThrowError_50(code);
  } catch (const NeedReadExtraInfoException&) {
    if (flags & ExchangeFlag::kIgnoreDeviceErrors) return {};
    return processErrorFromStatus(code, transport, command, timeout, flags);
  } catch (const Utils::Exception& error) {
    if (flags & ExchangeFlag::kIgnoreDeviceErrors) return {};
    return processTranslatedError(error, transport, command, timeout, flags);
  }
  return {};
}

Utils::CmdBuf Quen50FiscalPrinter::processTranslatedError(const Utils::Exception& error, Transport*,
                                                          const Utils::CmdBuf&, int, int) {
  throw error;
}

Utils::CmdBuf Quen50FiscalPrinter::processErrorFromStatus(int, Transport*, const Utils::CmdBuf&, int, int) {
  throw Utils::Exception(kInvalidMode, L"");
}

}  // namespace Plix10::FiscalPrinter::Quen
