// Which engine checks marking codes: the register itself, or the driver on
// behalf of the fiscal storage when the settings say the storage's own
// module validates the codes.
#include <charconv>
#include <memory>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/marking/device_marking_impl.h"
#include "driver/protocol5/marking/driver_marking_impl.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr uint8_t kFnStatus = 0x30;
constexpr size_t kServerHostField = 4;
constexpr size_t kServerPortField = 5;
constexpr size_t kFnSerialOffset = 10;
constexpr size_t kFnSerialSize = 16;

uint16_t portOf(const Utils::CmdBuf& field) {
  const char* begin = reinterpret_cast<const char*>(field.constData());
  uint16_t port = 0;
  if (begin) std::from_chars(begin, begin + field.size(), port);
  return port;
}

}  // namespace

void Quen50FiscalPrinter::reinitMarkingProc() {
  if (!settings().ValidateMarksWithFnmOnly) {
    markingImpl_ = std::make_unique<DeviceMarkingImpl>(*this);
    return;
  }
  const Fields server = querySystem(')', 'C');
  if (server.size() <= kServerPortField) {
    throw Utils::Exception(LIBPLIX_ERROR_OPERATION_DENIED_IN_CURRENT_FFD, L"");
  }
  const std::wstring host = server[kServerHostField].asString(Utils::Encodings::Cp866);
  const int port = portOf(server[kServerPortField]);
  const Utils::CmdBuf status = runFNCommand(kFnStatus, {});
  const std::wstring fnSerial =
      status.size() > kFnSerialOffset
          ? status.mid(kFnSerialOffset, std::min<size_t>(kFnSerialSize, status.size() - kFnSerialOffset))
                .asString(Utils::Encodings::Cp866)
          : std::wstring();
  auto engine = std::make_unique<DriverMarkingImpl>(*this, host, port, fnSerial, MarkingExchangeSettings::read(*this));
  // The old engine, with whatever check it ran, goes only now: a failure
  // above keeps it.
  markingImpl_ = std::move(engine);
}

void Quen50FiscalPrinter::initMarkingEngine() {
  try {
    reinitMarkingProc();
  } catch (const Utils::Exception& e) {
    // A storage that cannot check codes (old format, or none at all) must
    // not keep the register from working.
    if (e.code() != LIBPLIX_ERROR_OPERATION_DENIED_IN_CURRENT_FFD && e.code() != LIBPLIX_ERROR_FN_NOT_FOUND) throw;
    if (settings().ValidateMarksWithFnmOnly) {
      MarkingExchangeSettings exchange;
      try {
        exchange = MarkingExchangeSettings::read(*this);
      } catch (const Utils::Exception&) {
        // The defaults serve an engine that has no server to reach anyway.
      }
      markingImpl_ = std::make_unique<DriverMarkingImpl>(*this, L"", 0, L"", exchange);
    }
    Logger::instance().error(
        "FiscalPrinter", L"Не удалось инициализировать механизм проверки КМ в драйвере. Пропускаем инициализацию ...");
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
