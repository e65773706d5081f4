// The register's clock set from the computer's. The repair rule runs after
// the register reports a clock failure, on the models whose clock the
// driver looks after, whatever the difference; the routine rule runs before
// a shift opens and moves the clock only when it is near the computer's, so
// that a badly wrong computer clock never drags the register along. Neither
// ever sets the clock before the register's last fiscal operation, which
// the fiscal storage would refuse. Every failure is error 218.
#include <cstdio>

#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/startup/device_clock_text.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr const char* kSyncTimeLogTag = "FiscalPrinter";
constexpr const wchar_t* kSyncFailed = L"Ошибка синхронизации времени";
constexpr const wchar_t* kEarlierThanLastOperation =
    L"Устанавливаемое время меньше времени последней фискальной операции";
constexpr const wchar_t* kBeyondThreshold =
    L"Расхождение между временем ПК и временем ККТ больше установленного порога";
constexpr const wchar_t* kShiftOpened = L"Смена открыта, операция невозможна";
// The register refuses to move its clock while a shift is open.
constexpr int kShiftOpenedRefusal = 0x6137;
constexpr uint32_t kWrongStorageState = 0x100;
constexpr uint32_t kStorageFlags = 0x20 | 0x40;

Utils::Exception syncError(const wchar_t* reason) {
  return Utils::Exception(LIBPLIX_ERROR_SYNC_TIME, std::wstring(kSyncFailed) + L" (" + reason + L")");
}

Utils::Exception syncError(const Utils::Exception& cause) {
  wchar_t code[16];
  std::swprintf(code, sizeof code / sizeof code[0], L"%04Xh", static_cast<unsigned>(cause.extendedCode()) & 0xFFFF);
  return Utils::Exception(LIBPLIX_ERROR_SYNC_TIME, cause.extendedCode(),
                          std::wstring(kSyncFailed) + L" (" + code + L")");
}

// The text "A2" takes: the computer's local wall-clock fields.
std::string clockTextOf(time_t seconds) { return deviceClockText(Utils::TimeUtils::timeToTm(seconds)); }

std::wstring printed(time_t seconds) {
  const std::string text = Utils::TimeUtils::timeToString(seconds);
  return std::wstring(text.begin(), text.end());
}

std::string fieldText(const Fields& answer) {
  return answer.empty() ? std::string() : std::string(answer[0].begin(), answer[0].end());
}

}  // namespace

// 0 when the storage's state says there is no last operation to respect,
// or when "12" cannot be read.
int64_t Quen50FiscalPrinter::lastFiscalOperationTime(bool keepSeconds, bool* readIt) {
  const Status status = doGetStatusBytes();
  if ((status.flags & kStorageFlags) != 0 || (status.fatalStatus & kWrongStorageState) != 0) return 0;
  if (readIt) *readIt = true;
  try {
    return convertDateTimeToUnix(fieldText(queryFiscal('1', '2')), !keepSeconds);
  } catch (const Utils::Exception&) {
    return 0;
  }
}

bool Quen50FiscalPrinter::syncTime() {
  if (!isKavroTerminalB() && !isModel93() && !isModel48() && !isHostTerminalF()) return false;
  try {
    const int64_t lastOperation = lastFiscalOperationTime(false, nullptr);
    const time_t now = Utils::TimeUtils::currentTime();
    if (lastOperation > now) throw syncError(kEarlierThanLastOperation);
    queryFiscal('A', '2', {Utils::CmdBuf::fromString(clockTextOf(now))});
    return true;
  } catch (const Utils::Exception& error) {
    if (error.code() == LIBPLIX_ERROR_SYNC_TIME) throw;
    throw syncError(error);
  }
}

void Quen50FiscalPrinter::doSyncTime() {
  Logger& log = Logger::instance();
  int64_t lastOperation = 0;
  bool lastOperationRead = false;
  try {
    lastOperation = lastFiscalOperationTime(true, &lastOperationRead);
  } catch (const Utils::Exception&) {
    lastOperation = 0;
  }
  const bool infoOn = log.isEnabled(kSyncTimeLogTag, Logger::Info);
  if (lastOperationRead && infoOn)
    log.info(kSyncTimeLogTag, L"Время последней фискальной операции: %ls", printed(lastOperation).c_str());
  int64_t deviceTime = 0;
  try {
    deviceTime = convertDateTimeToUnix(fieldText(queryFiscal('A', '1')), false);
    if (infoOn) log.info(kSyncTimeLogTag, L"Время ККТ: %ls", printed(deviceTime).c_str());
  } catch (const Utils::Exception&) {
    deviceTime = 0;
  }
  const time_t now = Utils::TimeUtils::currentTime();
  if (infoOn) log.info(kSyncTimeLogTag, L"Время ПК: %ls", printed(now).c_str());
  if (lastOperation > now) {
    log.info(kSyncTimeLogTag,
             L"Ошибка синхронизации времени. Устанавливаемое время меньше времени последней фискальной операции");
    throw syncError(kEarlierThanLastOperation);
  }
  const std::string text = clockTextOf(now);
  const int threshold = settings().AutoTimeSyncTime;
  log.info(kSyncTimeLogTag, L"Заданный порог расхождения времени между временем ПК и ККТ в минутах: %d", threshold);
  if (!Utils::TimeUtils::checkDiv(static_cast<time_t>(deviceTime), now, threshold)) {
    log.info(
        kSyncTimeLogTag,
        L"Ошибка синхронизации времени. Расхождение между временем ПК и временем ККТ больше установленного порога");
    throw syncError(kBeyondThreshold);
  }
  try {
    queryFiscal('A', '2', {Utils::CmdBuf::fromString(text)});
  } catch (const Utils::Exception& error) {
    log.info(kSyncTimeLogTag, L"Ошибка синхронизации времени");
    if (error.extendedCode() == kShiftOpenedRefusal) throw syncError(kShiftOpened);
    throw syncError(error);
  }
  log.info(kSyncTimeLogTag, L"Синхронизация времени выполнена");
}

void Quen50FiscalPrinter::syncTimeOnOpenShift() {
  Logger::instance().info(kSyncTimeLogTag, L"Синхронизация времени ККТ и ПК...");
  try {
    doSyncTime();
  } catch (const Utils::Exception& error) {
    if (error.code() == LIBPLIX_ERROR_SYNC_TIME) throw;
    throw syncError(error);
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
