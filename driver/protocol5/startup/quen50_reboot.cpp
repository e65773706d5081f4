// Restarting the register: on request (the device operation) and silently
// around the shift documents. A restart on request never fails for the
// wait; the silent one fails when the register does not come back, since
// the document that follows needs it.
#include "driver/capi/libplix10.h"
#include "driver/frame/error_texts.h"
#include "driver/frame/operation_inputs.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/startup/baud_rates.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Restarts the register with the system command "+!" and then either searches for it or leaves
// that to the link's next use. reboot() takes its choices from the input and searches, through
// reconnectAfterReboot(), just for a printer inside a host terminal; doRebootWithWait() searches
// through waitForRegister(). Both searches close and reopen the link and probe the model until the
// register answers or rebootReconnectWindow runs out.
constexpr const char* kRebootLogTag = "FiscalPrinter";

Utils::CmdBuf rebootBytesOf(const char* value) { return Utils::CmdBuf::fromString(std::string(value)); }

// These models get rebootSettleExtra on top of rebootSettle in reboot().
bool restartsSlowly(int model) { return model == 82 || model == 84 || model == 89; }

std::wstring describeRebootError(const Utils::Exception& error) {
  return error.description().empty() ? defaultErrorText(error.code()) : error.description();
}

}  // namespace

void Quen50FiscalPrinter::reboot(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const Utils::Property* printReport = lastParam(in, LIBPLIX_PARAM_PRINT_REPORT);
  const Utils::Property* waitForReboot = lastParam(in, LIBPLIX_PARAM_WAIT_FOR_REBOOT);
  // The field is the inverse of the parameter: "1" goes out only when the report is explicitly
  // refused, so a missing parameter sends "0", just as true does. The frame ids are reset because
  // the register starts its own over.
  querySystem('+', '!', {rebootBytesOf(printReport && !printReport->asBool() ? "1" : "0")}, -1,
              ExchangeFlag::kResetIdsAfter);
  pause(firmwareTimings_.rebootSettle);
  if (restartsSlowly(realModel_)) pause(firmwareTimings_.rebootSettleExtra);
  // A missing wait parameter counts as true. Without a search the link is only marked, and the
  // operation succeeds.
  if ((waitForReboot && !waitForReboot->asBool()) || !isHostTerminalPrinter()) {
    link_->needReinit();
    return;
  }
  reconnectAfterReboot();
}

// Success or not, the restart itself was done: the caller learns of a
// register that stays away at its next command.
void Quen50FiscalPrinter::reconnectAfterReboot() {
  Logger& log = Logger::instance();
  log.info(kRebootLogTag, L"Восстанавливаем связь после перезагрузки...");
  // Built once per process from the rate set at the first call; later calls reuse that list even
  // if BaudRate has changed since.
  static const std::vector<int> rates = reconnectionBaudRates(settings().BaudRate);
  const uint32_t start = Utils::TimeUtils::tickCount();
  bool found = false;
  // The window is checked between passes, so a pass already begun may outlast it.
  while (!found && Utils::TimeUtils::wait(start, static_cast<uint32_t>(firmwareTimings_.rebootReconnectWindow))) {
    if (!isSerialLink()) {
      try {
        link_->close();
        link_->open();
        found = probeModel() != 0;
      } catch (const Utils::Exception&) {
      }
      continue;
    }
    for (int rate : rates) {
      log.info(kRebootLogTag, L"Пробуем %d бод...", rate);
      try {
        reopenLinkAtRate(rate);
        found = probeModel() != 0;
        ownSettings().BaudRate = rate;
        log.info(kRebootLogTag, L"Связь восстановлена на скорости %d бод =)", rate);
        break;
      } catch (const Utils::Exception& error) {
        // The register answered but cannot serve the probe yet. This leaves only the rate loop, so
        // the next pass starts again from the first rate.
        if (error.code() == LIBPLIX_ERROR_NOT_SUPPORTED) break;
        log.info(kRebootLogTag, L"Неудача =(");
      }
    }
  }
}

void Quen50FiscalPrinter::doRebootWithWait() {
  Logger& log = Logger::instance();
  querySystem('+', '!', {rebootBytesOf("1")}, -1, ExchangeFlag::kResetIdsAfter);
  pause(firmwareTimings_.rebootSettle);
  log.info(kRebootLogTag, L"Восстанавливаем связь после перезагрузки...");
  const int found =
      waitForRegister(static_cast<uint32_t>(firmwareTimings_.rebootReconnectWindow), firmwareTimings_.rebootRetryPause);
  if (found == 0)
    throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"Не удалось восстановить связь с ККТ после перезагрузки");
  link_->needReinit();
}

int Quen50FiscalPrinter::waitForRegister(uint32_t windowMs, int retryPauseMs) {
  Logger& log = Logger::instance();
  const uint32_t start = Utils::TimeUtils::tickCount();
  while (Utils::TimeUtils::wait(start, windowMs)) {
    try {
      link_->close();
      link_->open();
      const int found = probeModel();
      log.info(kRebootLogTag, L"Связь восстановлена ...");
      return found;
    } catch (const Utils::Exception& error) {
      log.info(kRebootLogTag, L"Неудача при восстановлении связи ... (%d - %ls)", error.code(),
               describeRebootError(error).c_str());
      // Only a failed attempt pauses, giving the register time before the port is reopened.
      pause(retryPauseMs);
    }
  }
  return 0;
}

}  // namespace Plix10::FiscalPrinter::Quen
