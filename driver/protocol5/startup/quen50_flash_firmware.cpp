// Loading one firmware image into the register: through its boot loader
// when it has one, else in blocks over the system channel; then, for the
// printer of a host terminal, waiting until it answers again and starting
// the device anew as the model it now is.
#include <algorithm>
#include <functional>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/startup/baud_rates.h"
#include "driver/protocol5/startup/boot_loader_block.h"
#include "driver/protocol5/startup/decimal_text.h"
#include "driver/protocol5/startup/quen50_model_codes.h"
#include "driver/protocol5/startup/updater_worker.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kFlashLogTag = "FiscalPrinter";
constexpr uint8_t kBootRequest = 0xE4;
constexpr uint8_t kBootWrite = 0xE7;
constexpr uint8_t kBootControl = 0xEE;
constexpr int kFastBootRate = 921600;
constexpr int kImageFirmware = 0;
constexpr int kImageType1 = 1;
constexpr int kImageScripts = 2;
// Blocks of the system channel have this size, except a shorter last one. Boot loader blocks are
// sized by planBootLoad instead.
constexpr size_t kSystemBlockSize = 256;
constexpr int kProgressEvery = 100;
// The register restarts at once: the frame ids start over and no answer is
// awaited.
constexpr int kRestartFlags = ExchangeFlag::kNoAnswer | ExchangeFlag::kResetIdsAfter;
const wchar_t* const kNoReturnAfterLoad = L"Не удалось восстановить связь с ККТ после загрузки ПО";

Utils::CmdBuf text(const std::string& value) { return Utils::CmdBuf::fromString(value); }
// Copies the given range. The range must lie within the image; the callers see to it by cutting
// the last block to what remains.
Utils::CmdBuf bytes(const std::vector<uint8_t>& image, size_t offset, size_t size) {
  return Utils::CmdBuf(std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                            image.begin() + static_cast<std::ptrdiff_t>(offset + size)));
}

// Starts the poll thread again on every way out of a load.
class PollThreadRestart {
 public:
  explicit PollThreadRestart(Quen50LowTransport& link) : link_(link) {}
  ~PollThreadRestart() {
    try {
      link_.activate();
    } catch (...) {
      // The error that is leaving matters more than a thread that did not start.
    }
  }
  // A copy would start the poll thread a second time when it is destroyed.
  PollThreadRestart(const PollThreadRestart&) = delete;
  PollThreadRestart& operator=(const PollThreadRestart&) = delete;

 private:
  Quen50LowTransport& link_;
};

// A lost connection is what a restart command should cause.
void ignoringLostConnection(const std::function<void()>& send) {
  // Only the lost connection is swallowed; any other error means the command itself failed and
  // goes on to the caller.
  try {
    send();
  } catch (const Utils::Exception& error) {
    if (error.code() != LIBPLIX_ERROR_NO_CONNECTION) throw;
  }
}

}  // namespace

bool Quen50FiscalPrinter::isSerialLink() const { return link_->port() && link_->port()->type() == LIBPLIX_PORT_COM; }

// Returns 0 when the register answered without a device code. A register that does not answer
// throws instead, and the reconnecting loop relies on that difference.
int Quen50FiscalPrinter::probeModel() {
  const std::vector<std::wstring> versions = doGetFirmwareVersions();
  return versions.empty() ? 0 : modelFromDeviceCode(decimalOrZero(versions[0]));
}

void Quen50FiscalPrinter::doFlashFirmware(const std::vector<uint8_t>& image, int imageType, bool waitForReboot) {
  bool bootLoader = true;
  try {
    // Asked before the poll thread is stopped, so an error other than "not supported" leaves with
    // the link as it was.
    queryBoot(kBootRequest, '1', Utils::CmdBuf(), 0, 0);
  } catch (const Utils::Exception& error) {
    if (error.code() != LIBPLIX_ERROR_NOT_SUPPORTED) throw;
    bootLoader = false;
  }
  // Only this thread reads the port until the link is next opened.
  link_->deactivate(false);
  // Lives until the method returns, so the poll thread also stays stopped during the wait for the
  // built-in printer below.
  PollThreadRestart restart(*link_);
  if (bootLoader) {
    loadThroughBootLoader(image);
  } else {
    loadThroughSystemChannel(image, imageType);
  }
  // Other models return right after the load even when a wait was asked for; flashPackage does its
  // own waiting.
  if (!waitForReboot || !isHostTerminalPrinter()) return;
  waitForBuiltInPrinterAfterLoad();
}

void Quen50FiscalPrinter::loadThroughBootLoader(const std::vector<uint8_t>& image) {
  const std::optional<BootLoaderBlock> block = parseBootLoaderBlock(queryBoot(kBootRequest, '3', {}, 0, 0).buffer());
  if (!block) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"Неизвестная версия протокола загрузчика");
  // Refused before anything is written: a cut image is no firmware.
  const std::optional<std::vector<BootBlockWrite>> writes = planBootLoad(*block, image.size());
  if (!writes) {
    Logger::instance().error(kFlashLogTag, L"Размер ПО (%zu байт) больше области загрузки (%u байт)", image.size(),
                             block->length);
    throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND, L"Размер ПО больше области загрузки ККТ");
  }
  // These models are switched to the fast rate before the image is sent. The command goes out on
  // any link, but the port is reopened at 921600 baud only when it is a serial one.
  const bool fastTerminal = isKavroTerminalB() || isKavroTerminalC() || isHostTerminalF();
  if (fastTerminal) {
    queryBoot(kBootControl, '2', Utils::CmdBuf(std::vector<uint8_t>{0x02, 0x08}), 0, 0);
    pause(firmwareTimings_.bootSpeedSwitchPause);
    if (isSerialLink()) reopenLinkAtRate(kFastBootRate);
  }
  // The answer is not used. After a change of speed this is the first exchange at the new rate, so
  // a link that does not work fails here, before the first write.
  queryBoot(kBootRequest, '3', Utils::CmdBuf(), 0, 0);
  for (const BootBlockWrite& write : *writes) {
    queryBoot(kBootWrite, '3', Utils::CmdBuf(bootWriteData(write, image)), 0, 0);
  }
  // The restart may cut the link before the exchange ends, so a lost connection here is no failure
  // of the load.
  ignoringLostConnection([&] { queryBoot(kBootControl, '1', Utils::CmdBuf(), -1, ExchangeFlag::kNoAnswer); });
  pause(firmwareTimings_.bootSpeedSwitchPause);
  // Under the same conditions as the switch above, the port goes back to the configured rate.
  if (fastTerminal && isSerialLink()) reopenLinkAtRate(settings().BaudRate);
}

void Quen50FiscalPrinter::loadThroughSystemChannel(const std::vector<uint8_t>& image, int imageType) {
  switch (imageType) {
    case kImageFirmware:
      doFlashMainFirmware(image, false);
      break;
    case kImageType1:
      loadImageBlocks('I', image, false);
      break;
    case kImageScripts:
      loadImageBlocks('H', image, true);
      // Scripts end with a restart command, which the type 1 image does not get.
      ignoringLostConnection([&] { querySystem('+', '!', {}, -1, kRestartFlags); });
      break;
    default:
      break;
  }
}

// Sends the image in order, each block with its offset as decimal text. An image of 600 bytes
// gives offsets 0, 256 and 512 with sizes 256, 256 and 88; withTotal adds "600" to each block. An
// empty image sends nothing.
void Quen50FiscalPrinter::loadImageBlocks(uint8_t code2, const std::vector<uint8_t>& image, bool withTotal) {
  for (size_t offset = 0; offset < image.size(); offset += kSystemBlockSize) {
    const size_t size = std::min(kSystemBlockSize, image.size() - offset);
    std::vector<Utils::CmdBuf> fields{text(std::to_string(offset)), bytes(image, offset, size)};
    if (withTotal) fields.push_back(text(std::to_string(image.size())));
    querySystem('+', code2, Fields(std::move(fields)), -1, 0, true);
  }
}

// The order is fixed: "+@" before the blocks, "+E" after the last one, then the restart with "+!".
// An error in a block leaves at once, so neither "+E" nor the restart is sent after an incomplete
// load.
void Quen50FiscalPrinter::doFlashMainFirmware(const std::vector<uint8_t>& image, bool reportProgress) {
  querySystem('+', '@');
  size_t block = 0;
  for (size_t offset = 0; offset < image.size(); offset += kSystemBlockSize, ++block) {
    const size_t size = std::min(kSystemBlockSize, image.size() - offset);
    querySystem('+', 'A', {text(std::to_string(offset)), bytes(image, offset, size)}, -1, 0, true);
    // Reports at block 0 and then after every 25600 bytes. The load covers the range from 0 to
    // 0.7: at offset 25600 of 102400 the value is 0.7 * 0.25 = 0.175. The division cannot meet a
    // zero size, because the loop does not run for an empty image.
    if (reportProgress && updaterWorker_ && block % kProgressEvery == 0) {
      updaterWorker_->sendUpdateStatus(serialNumber_,
                                       0.7 * static_cast<double>(offset) / static_cast<double>(image.size()),
                                       L"Идет загрузка ПО ККТ");
    }
  }
  try {
    querySystem('+', 'E');
  } catch (const Utils::Exception& error) {
    // A register that does not know "+E" is still restarted; any other error stops before the
    // restart.
    if (error.code() != LIBPLIX_ERROR_NOT_SUPPORTED) throw;
  }
  ignoringLostConnection([&] { querySystem('+', '!', {}, -1, kRestartFlags); });
  if (reportProgress && updaterWorker_) updaterWorker_->sendUpdateStatus(serialNumber_, 0.8, L"ККТ перезагружается");
}

void Quen50FiscalPrinter::waitForBuiltInPrinterAfterLoad() {
  Logger& log = Logger::instance();
  pause(isHostTerminalF() ? firmwareTimings_.builtInPrinterSettleF : firmwareTimings_.builtInPrinterSettle);
  log.info(kFlashLogTag, L"Восстанавливаем связь после перепрошивки...");
  static const std::vector<int> rates = reconnectionBaudRates(settings().BaudRate);
  // Taken after the settling pause, so that pause does not use up the window.
  const uint32_t start = Utils::TimeUtils::tickCount();
  int found = 0;
  // The window is checked only between rounds: a round that began in time is finished, even if its
  // attempts run past the limit.
  while (found == 0 && Utils::TimeUtils::wait(start, static_cast<uint32_t>(firmwareTimings_.flashReconnectWindow))) {
    if (!isSerialLink()) {
      bool answered = false;
      try {
        link_->close();
        link_->open();
        found = probeModel();
        answered = true;
      } catch (const Utils::Exception& error) {
        // "Not supported" is an answer, so the link works but the register cannot name its model,
        // and more rounds would not help. Other errors just lead to the next round.
        if (error.code() == LIBPLIX_ERROR_NOT_SUPPORTED)
          throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, kNoReturnAfterLoad);
      }
      // Stands outside the try block, whose handler would otherwise swallow this very error as one
      // more failed attempt.
      if (answered && found == 0) throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, kNoReturnAfterLoad);
    } else {
      for (int rate : rates) {
        log.info(kFlashLogTag, L"Пробуем %d бод...", rate);
        try {
          // Each rate needs the port opened anew. The rate is stored in the settings only once the
          // register has answered at it.
          reopenLinkAtRate(rate);
          found = probeModel();
          ownSettings().BaudRate = rate;
          log.info(kFlashLogTag, L"Связь восстановлена на скорости %d бод =)", rate);
          break;
        } catch (const Utils::Exception& error) {
          // Silence or a broken exchange means the wrong rate or a register still starting, so the
          // next rate is tried. "Not supported" means that something does answer at this rate.
          if (error.code() != LIBPLIX_ERROR_NOT_SUPPORTED) {
            log.info(kFlashLogTag, L"Неудача =(");
            continue;
          }
          try {
            // A second question to a register that does not know the first. If this one is refused
            // as well, the method returns without setting up the device anew; with any other
            // outcome the sweep ends and the next round begins again at the first rate.
            querySystem(0x22, '1', {text("1")});
          } catch (const Utils::Exception& again) {
            if (again.code() == LIBPLIX_ERROR_NOT_SUPPORTED) {
              // Answers, but knows neither question: nothing to wait for.
              pause(firmwareTimings_.reconnectRoundPause);
              return;
            }
          }
          break;
        }
      }
    }
    // Also runs after a success, which gives the register a moment before the device is set up
    // anew.
    pause(firmwareTimings_.reconnectRoundPause);
  }
  if (found == 0) throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, kNoReturnAfterLoad);
  log.info(kFlashLogTag, L"Пересоздаем драйвер для модели %d...", found);
  // Starts the device as the model that was found, on the port already in use. That may be another
  // model than before the load.
  init(found, link_->port(), nullptr, nullptr);
}

}  // namespace Plix10::FiscalPrinter::Quen
