// The device's side of the online update: it describes itself to the
// updater's worker, refuses an installation while a document or shift is
// open, and installs the cached firmware with the link, the relay and the
// worker held still, telling the server how it went and the cashier on two
// slips.
#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/startup/baud_rates.h"
#include "driver/protocol5/startup/decimal_text.h"
#include "driver/protocol5/startup/updater_protocol.h"
#include "driver/protocol5/startup/updater_worker.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kOnlineUpdateLogTag = "FiscalPrinter";
constexpr int kPlatform = 2;
constexpr int kSlipDocument = 20;
constexpr int kDoubleSize = 0xC0;
constexpr uint32_t kShiftStateMask = 0x0C;
constexpr int kBeeps = 3;
constexpr int kBeepFrequency = 440;
constexpr int kBeepDuration = 500;

Utils::CmdBuf onlineUpdateBytesOf(const char* value) { return Utils::CmdBuf::fromString(std::string(value)); }

std::wstring centred(const std::wstring& line, int width) {
  const int length = static_cast<int>(line.size());
  if (length >= width) return line;
  const int left = (width - length) / 2;
  return std::wstring(static_cast<size_t>(left), L' ') + line +
         std::wstring(static_cast<size_t>(width - length - left), L' ');
}

// Holds the link, the relay and the worker still for an installation. The
// link always comes back; the relay and the worker come back only after an
// installation that ran to its end: after a failure the register may be
// left in its loader or away, and the caller learns of it first.
class InstallationScope {
 public:
  InstallationScope(Quen50LowTransport& link, NetworkRelay* relay, UpdaterWorker* worker)
      : link_(link), relay_(relay && relay->isStarted() ? relay : nullptr), worker_(worker) {
    if (worker_) worker_->stop();
    if (relay_) relay_->stop();
    link_.deactivate(false);
  }
  ~InstallationScope() {
    try {
      link_.activate();
    } catch (...) {
      // The installation's own outcome is what the caller must learn.
    }
  }
  InstallationScope(const InstallationScope&) = delete;
  InstallationScope& operator=(const InstallationScope&) = delete;

  void finished() {
    if (worker_) worker_->start();
    if (relay_) relay_->start();
  }

 private:
  Quen50LowTransport& link_;
  NetworkRelay* relay_;
  UpdaterWorker* worker_;
};

}  // namespace

bool Quen50FiscalPrinter::fillDeviceInfo(DeviceInfo& info) {
  info.platform = kPlatform;
  try {
    const DeviceIdInfo identity = doGetDeviceInfo();
    info.serialNumber = identity.serialNumber;
    info.name = identity.modelName;
    const std::vector<std::wstring> versions = doGetFirmwareVersions();
    const auto field = [&](size_t index) { return index < versions.size() ? versions[index] : std::wstring(); };
    info.model = decimalOrZero(field(0));
    info.scripts = field(3);
    info.app = field(4);
    info.boot = field(5);
    info.controlUnitVersion = field(1);
    const Fields unit = querySystem(0x22, 0x31, {onlineUpdateBytesOf("1")});
    info.controlUnitVersion = unit.size() > 0 ? unit[0].asString(Utils::Encodings::Utf8) : std::wstring();
    return true;
  } catch (const Utils::Exception&) {
    return false;
  }
}

void Quen50FiscalPrinter::forceUpdate() {
  const Status status = doGetStatusBytes();
  if (status.documentType != 0) throw Utils::Exception(LIBPLIX_ERROR_DENIED_IN_OPENED_RECEIPT, L"");
  if (status.flags & kShiftStateMask) throw Utils::Exception(LIBPLIX_ERROR_DENIED_IN_OPENED_SHIFT, L"");
  onlineUpdate(false);
}

void Quen50FiscalPrinter::onlineUpdate(bool restartWorker) {
  Logger& log = Logger::instance();
  const std::wstring serial = serialNumber_;
  if (!updaterWorker_ || !updaterWorker_->isNeedUpdateFW(serial)) {
    log.error(kOnlineUpdateLogTag, L"Обновление ПО для %ls не требуется", serial.c_str());
    return;
  }
  std::vector<uint8_t> image;
  if (!updaterWorker_->getFW(serial, image)) {
    log.error(kOnlineUpdateLogTag, L"Не удалось прочитать файл ПО для %ls", serial.c_str());
    return;
  }
  InstallationScope scope(*link_, networkRelay_.get(), restartWorker ? updaterWorker_.get() : nullptr);
  updaterWorker_->startUpdate(serial);
  printPreOnlineUpdateSlip();
  doFlashMainFirmware(image, true);
  pause(firmwareTimings_.onlineUpdateSettle);
  log.info(kOnlineUpdateLogTag, L"Восстанавливаем связь после перепрошивки...");
  // A register that does not tell its new version in time still counts as
  // updated: the server and the slip get an empty version.
  const std::wstring version = reconnectAfterOnlineUpdate();
  updaterWorker_->finishUpdate(false, serial, L"Обновление завершено. Версия ПО ККТ - " + version);
  printPostOnlineUpdateSlip(version);
  scope.finished();
}

std::wstring Quen50FiscalPrinter::reconnectAfterOnlineUpdate() {
  Logger& log = Logger::instance();
  static const std::vector<int> rates = reconnectionBaudRates(settings().BaudRate);
  const uint32_t start = Utils::TimeUtils::tickCount();
  std::wstring version;
  while (version.empty() && Utils::TimeUtils::wait(start, static_cast<uint32_t>(firmwareTimings_.onlineUpdateWindow))) {
    if (!isSerialLink()) {
      try {
        link_->close();
        link_->open();
        // The register is back once it answers, whatever version it names:
        // an empty one is reported as it is, not asked again.
        version = doGetFirmwareVersion(4);
        break;
      } catch (const Utils::Exception& error) {
        if (error.code() == LIBPLIX_ERROR_NOT_SUPPORTED) break;
        pause(firmwareTimings_.reconnectRoundPause);
      }
      continue;
    }
    for (int rate : rates) {
      log.info(kOnlineUpdateLogTag, L"Пробуем %d бод...", rate);
      try {
        reopenLinkAtRate(rate);
        version = doGetFirmwareVersion(4);
        ownSettings().BaudRate = rate;
        log.info(kOnlineUpdateLogTag, L"Связь восстановлена на скорости %d бод =)", rate);
        break;
      } catch (const Utils::Exception& error) {
        // A register still restarting may refuse the read: that ends this
        // pass over the speeds, not the reconnection.
        if (error.code() == LIBPLIX_ERROR_NOT_SUPPORTED) break;
        log.info(kOnlineUpdateLogTag, L"Неудача =(");
      }
    }
    pause(firmwareTimings_.reconnectRoundPause);
  }
  return version;
}

void Quen50FiscalPrinter::printPreOnlineUpdateSlip() {
  const int fontWidth = doGetFontWidth(0);
  const int width = fontWidth == 0 ? 0 : doGetPixLineLength() / fontWidth;
  doBeginDocument(kSlipDocument, true, std::nullopt, 0, 0);
  doPrintText(centred(L"ВНИМАНИЕ", width / 2), kDoubleSize, false);
  for (const wchar_t* line : {L"ЗАПУЩЕНО ОБНОВЛЕНИЕ ПО ККТ", L"НЕ ВЫКЛЮЧАЙТЕ ПИТАНИЕ ККТ И ПК!!!",
                              L"ОБНОВЛЕНИЕ ЗАВЕРШИТСЯ", L"В ТЕЧЕНИЕ 10 МИНУТ"}) {
    doPrintText(centred(line, width), 0, false);
  }
  doEndDocument(false, false, false, false);
  for (int beep = 0; beep < kBeeps; ++beep) doBeep(kBeepFrequency, kBeepDuration);
}

void Quen50FiscalPrinter::printPostOnlineUpdateSlip(const std::wstring& version) {
  const int fontWidth = doGetFontWidth(0);
  const int half = (fontWidth == 0 ? 0 : doGetPixLineLength() / fontWidth) / 2;
  doBeginDocument(kSlipDocument, true, std::nullopt, 0, 0);
  for (const std::wstring& line :
       {std::wstring(L"ОБНОВЛЕНИЕ ПО ККТ"), std::wstring(L"ЗАВЕРШЕНО"), L"ВЕРСИЯ - " + version}) {
    doPrintText(centred(line, half), kDoubleSize, false);
  }
  doEndDocument(false, false, false, false);
}

void Quen50FiscalPrinter::stopUpdaterWorker() {
  if (updaterWorker_) updaterWorker_->stop();
}

// Online updates are the installation's choice: the worker runs only when
// the global settings name the server, its key and its vector.
void Quen50FiscalPrinter::makeUpdaterWorker() {
  stopUpdaterWorker();
  updaterWorker_ = std::make_unique<UpdaterWorker>(this, firmwareTimings_.updaterRoundPause);
  if (isUpdaterConfigured()) updaterWorker_->start();
}

}  // namespace Plix10::FiscalPrinter::Quen
