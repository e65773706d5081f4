// Making written settings permanent, and the return to the factory state.
// The driver keeps some settings itself, so both also write the driver's
// settings file; a file that could not be written fails the operation, or
// those settings would be lost at the next start while the caller saw
// success.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/string_utils.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr uint8_t kCommit = 0x80;
constexpr int kResetTimeout = 60000;
constexpr int kMiniPosModelA = 82;
constexpr int kMiniPosModelB = 84;

}  // namespace

void Quen50FiscalPrinter::saveDriverSettingsOrFail() {
  if (driverSettings_.saveJsonSettings()) return;
  const std::wstring path = driverSettings_.tablesFilePath();
  if (path.empty())
    throw Utils::Exception(LIBPLIX_ERROR_FILE_NOT_FOUND,
                           L"Не удалось сохранить локальные настройки: заводской номер ККТ не годится для имени файла");
  throw Utils::Exception(
      LIBPLIX_ERROR_FILE_NOT_FOUND,
      Utils::StringUtils::format(L"Не удалось сохранить локальные настройки в файл [%ls]", path.c_str()));
}

void Quen50FiscalPrinter::commitSettings(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  saveDriverSettingsOrFail();
  saveCliche();
  querySystem('(', kCommit);
  querySystem(')', kCommit);
  try {
    querySystem('0', kCommit);
  } catch (const Utils::Exception& error) {
    // Registers without the third group answer that they do not know it.
    if (error.code() != LIBPLIX_ERROR_NOT_SUPPORTED) throw;
  }
  queryFiscal('Q', 'D');
  if (model_ == kMiniPosModelA || model_ == kMiniPosModelB) queryMiniPos('(', kCommit);
}

void Quen50FiscalPrinter::resetSettings(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  queryFiscal('r', kCommit, {}, kResetTimeout);
  if (!driverSettings_.resetJsonSettings()) saveDriverSettingsOrFail();
  // The factory state has no pictures of the driver's at all: every BMP
  // file of the register's folder goes, whatever its name.
  deleteStoredPictures(true);
}

}  // namespace Plix10::FiscalPrinter::Quen
