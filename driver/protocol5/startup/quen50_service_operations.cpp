// The register's set-up and service: switching it off, initialising a new
// register (serial number, clock, MAC address), setting its clock, the MGM
// initialisation and the certification-mode check.
#include <ctime>

#include "driver/capi/libplix10.h"
#include "driver/frame/operation_inputs.h"
#include "driver/logging/logger.h"
#include "driver/ports/serial_port.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/startup/baud_rates.h"
#include "driver/protocol5/startup/decimal_text.h"
#include "driver/protocol5/startup/device_clock_text.h"
#include "driver/protocol5/startup/quen50_model_codes.h"
#include "driver/utils/hex_text.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kServiceOperationsLogTag = "FiscalPrinter";
constexpr size_t kMacBytes = 6;
constexpr uint32_t kStorageInCertification = 0x100;

Utils::CmdBuf text(const std::string& value) { return Utils::CmdBuf::fromString(value); }

struct tm calendarTime(const Utils::Property& value) {
  bool ok = false;
  const struct tm fields = Utils::TimeUtils::timeToTm(value.asTime_t(), &ok);
  if (!ok) throw Utils::Exception(LIBPLIX_ERROR_INVALID_DATE_TIME, L"");
  return fields;
}

Utils::CmdBuf macField(const Utils::Property* value) {
  if (!value) return Utils::CmdBuf();
  const std::wstring written = value->asString();
  if (written.empty()) return Utils::CmdBuf();
  bool ok = false;
  const std::vector<uint8_t> bytes = Utils::StringUtils::stringToArray(written, L":", &ok);
  if (!ok || bytes.size() != kMacBytes) throw Utils::Exception(LIBPLIX_ERROR_INVALID_MAC_ADDRESS, L"");
  return Utils::CmdBuf(bytes);
}

}  // namespace

void Quen50FiscalPrinter::poweroff(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  querySystem(0x2B, 0x22, {text("0")});
}

void Quen50FiscalPrinter::initDevice(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const Utils::Property& serial = requiredParam(in, LIBPLIX_PARAM_SERIAL_NUMBER);
  const Utils::Property* dateTime = lastParam(in, LIBPLIX_PARAM_DATE_TIME);
  const Utils::Property* fullReset = lastParam(in, LIBPLIX_PARAM_FULL_RESET);
  const Utils::Property* waitForReboot = lastParam(in, LIBPLIX_PARAM_WAIT_FOR_REBOOT);
  const Utils::CmdBuf serialField = Utils::CmdBuf::fromString(serial.asString(), Utils::Encodings::Cp866);
  const Utils::CmdBuf mac = macField(lastParam(in, LIBPLIX_PARAM_MAC_ADDRESS));
  const struct tm when = dateTime ? calendarTime(*dateTime) : Utils::TimeUtils::currentTimeTM();
  const std::string flags = (fullReset && fullReset->asBool()) ? "1" : "0";
  // The register restarts after the command: the link's frame ids start
  // over with it.
  querySystem(0x2B, 0x80, {serialField, text(deviceClockText(when)), mac, text(flags)},
              startupTimings_.initDeviceTimeout, ExchangeFlag::kResetIdsAfter);
  if (waitForReboot && !waitForReboot->asBool()) return;
  // Only the printer inside a host terminal is worth waiting for: a
  // stand-alone register is reopened by its user.
  if (!isHostTerminalPrinter()) return;
  reconnectAfterInit();
}

void Quen50FiscalPrinter::reconnectAfterInit() {
  pause(startupTimings_.rebootSettle);
  Logger& log = Logger::instance();
  log.info(kServiceOperationsLogTag, L"Восстанавливаем связь после инициализации...");
  static const std::vector<int> rates = reconnectionBaudRates(settings().BaudRate);
  const uint32_t start = Utils::TimeUtils::tickCount();
  bool connected = false;
  while (!connected && Utils::TimeUtils::wait(start, static_cast<uint32_t>(startupTimings_.reconnectWindow))) {
    for (int rate : rates) {
      log.info(kServiceOperationsLogTag, L"Пробуем %d бод...", rate);
      try {
        reopenLinkAtRate(rate);
        const std::vector<std::wstring> versions = doGetFirmwareVersions();
        if (!versions.empty() && modelFromDeviceCode(decimalOrZero(versions[0])) != 0) {
          ownSettings().BaudRate = rate;
          log.info(kServiceOperationsLogTag, L"Связь восстановлена на скорости %d бод =)", rate);
          connected = true;
          break;
        }
      } catch (const Utils::Exception& error) {
        // The register is there but not ready for this exchange: start the
        // list again.
        if (error.code() == LIBPLIX_ERROR_NOT_SUPPORTED) break;
        log.info(kServiceOperationsLogTag, L"Неудача =(");
      }
    }
  }
  // Without a connection this is the operation's failure.
  doGetSerial();
}

void Quen50FiscalPrinter::reopenLinkAtRate(int baudRate) {
  link_->close();
  if (auto* serial = dynamic_cast<Ports::SerialPort*>(link_->port())) {
    serial->setBaudRate(static_cast<libplix_baudrate>(baudRate));
  }
  link_->open();
}

void Quen50FiscalPrinter::writeDateTime(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const struct tm when = calendarTime(requiredParam(in, LIBPLIX_PARAM_DATE_TIME));
  queryFiscal('A', '2', {text(deviceClockText(when))});
}

void Quen50FiscalPrinter::initMGM(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  queryFiscal(0x72, 0x88);
}

// Outside certification mode nothing is sent; inside, a register that
// cannot be told is simply not in it.
bool Quen50FiscalPrinter::isCertification() {
  if (!handle() || !StubFiscalPrinter::isCertification()) return false;
  try {
    if (doGetStatusBytes().flags & kStorageInCertification) return true;
    queryFiscal(0x72, 0x35, {text("1")});
    Logger::instance().info(kServiceOperationsLogTag, L"spec_mode [+]");
    return true;
  } catch (const Utils::Exception&) {
    Logger::instance().info(kServiceOperationsLogTag, L"spec_mode [-]");
    return false;
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
