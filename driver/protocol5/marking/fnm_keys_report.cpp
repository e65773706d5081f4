// The key renewal a cashier sees: whether a renewal is due (the storage's
// renewal state, or the age of the last renewal), the renewal itself, and
// a service document with its outcome. A failed renewal is printed and
// logged, never raised.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/frame/error_texts.h"
#include "driver/frame/receipt_items.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/marking/fnm_keys_texts.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr const char* kKeysReportLogTag = "FiscalPrinter";
constexpr int kKeysReportServiceDocument = 20;
constexpr uint8_t kKeysReportStorageKeys = 0xD7;
// The comparison is "more than": 14 full days are still fresh, 15 make a renewal due.
constexpr int kDueAfterDays = 14;
// Also "more than": the support line appears from day 60 on.
constexpr int kSupportAfterDays = 59;
constexpr int kSecondsPerDay = 24 * 60 * 60;
constexpr const wchar_t* kTitle = L"СОСТОЯНИЕ ОБНОВЛЕНИЯ КЛЮЧЕЙ ПРОВЕРКИ";
constexpr const wchar_t* kNotRenewed = L"Обновление ключей проверки не выполнено";
constexpr const wchar_t* kLastRenewal = L"Последнее успешное обновление:";

std::wstring dateText(std::time_t at) {
  const std::tm fields = Utils::TimeUtils::timeToTm(at);
  // The text takes 19 characters for a four-digit year, so 32 leaves room for the terminator. tm
  // counts years from 1900 and months from 0, hence the two corrections.
  wchar_t text[32];
  std::swprintf(text, sizeof text / sizeof *text, L"%04d.%02d.%02d %02d:%02d:%02d", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  return text;
}

std::wstring describeKeysReportError(const Utils::Exception& error) {
  // Exceptions may carry only a code, as the one thrown with an empty text below does; the
  // standard text for that code then stands in.
  return error.description().empty() ? defaultErrorText(error.code()) : error.description();
}

}  // namespace

// The last successful renewal by "08"; none when the register knows of
// none or gives a date that does not read.
std::optional<std::time_t> Quen50FiscalPrinter::lastKeysRenewal() {
  // The query is outside the try: a failed exchange reaches the caller, and only an unreadable
  // date turns into "none".
  const Fields answer = queryFiscal('0', '8', {}, -1, ExchangeFlag::kSensitive);
  if (answer.size() < 2) return std::nullopt;
  try {
    const std::time_t at = convertDateTimeToUnix(answer[1].asCString(), false);
    // Zero counts as no renewal; taken as a time, it would give an age of decades.
    if (at == 0) return std::nullopt;
    return at;
  } catch (const Utils::Exception&) {
    return std::nullopt;
  }
}

void Quen50FiscalPrinter::printKeysLine(const std::wstring& line, int alignment) {
  Receipt::ItemText item;
  item.setText(line);
  item.setAlignment(alignment);
  item.setFont(-1);
  doPrintText(item);
}

// Prints a whole document for states in which no renewal is tried. renewKeysWithReport opens a
// document of its own, so the two are not nested.
void Quen50FiscalPrinter::printKeysReport(const std::vector<std::wstring>& lines) {
  doBeginDocument(kKeysReportServiceDocument, true, std::nullopt, 0, 0);
  printKeysLine(kTitle, LIBPLIX_ALIGNMENT_CENTER);
  for (const std::wstring& line : lines) printKeysLine(line, LIBPLIX_ALIGNMENT_LEFT);
  doEndDocument(false, true, false, false);
}

// Asks the storage first and falls back to the age of the last renewal when the storage gives no
// usable verdict. The result is empty when nothing is due or only a report was printed; otherwise
// it is the description from the renewal.
std::wstring Quen50FiscalPrinter::doReportUpdateFnmKeys() {
  KeysRenewalDue due;
  try {
    const Utils::CmdBuf state = runFNCommand(kKeysReportStorageKeys, Utils::CmdBuf(std::vector<uint8_t>{0x00}));
    // An empty answer joins the invalid format case below, so the age decides.
    if (state.empty()) throw Utils::Exception(LIBPLIX_ERROR_FN_INVALID_FORMAT, L"");
    if (state[0] == 0) return L"";
    // States 1 and 2 renew through the storage's address, and 2 is also urgent. A state of 3 or
    // more leaves the flag false and goes on to the age check.
    due.useStorageAddress = state[0] <= 2;
    due.urgent = state[0] == 2;
  } catch (const Utils::Exception& error) {
    switch (error.code()) {
      case LIBPLIX_ERROR_FN_INVALID_FORMAT:
        due.useStorageAddress = false;
        break;
      case 117:
      case 118:
      case 119: {
        static constexpr const wchar_t* kStates[] = {L"Неверное состояние ФН", L"Отказ ФН",
                                                     L"Проблема КС при обработке запроса"};
        // The code selects the text by its distance from 117: 118 gives index 1. A new case here
        // needs its entry in kStates.
        printKeysReport({kNotRenewed, kStates[error.code() - 117]});
        return L"";
      }
      case LIBPLIX_ERROR_MARKING_WORK_DENIED:
        printKeysReport({L"Запрещена работа с маркированными товарами"});
        return L"";
      default:
        // Other errors do not stop the renewal: it is tried through the storage's address, without
        // the age check.
        due.useStorageAddress = true;
        break;
    }
  }
  if (!due.useStorageAddress) {
    due.byAge = true;
    due.lastRenewal = lastKeysRenewal();
    if (due.lastRenewal) {
      // Whole days by the register's clock, with the rest cut off: 14 days and 23 hours count as
      // 14 and are not yet due. Without a known renewal this step is skipped and the renewal goes
      // ahead.
      due.days = static_cast<int>((doGetDateTime(false) - *due.lastRenewal) / kSecondsPerDay);
      if (due.days <= kDueAfterDays) return L"";
    }
  }
  return renewKeysWithReport(due);
}

std::wstring Quen50FiscalPrinter::renewKeysWithReport(const KeysRenewalDue& due) {
  std::wstring description;
  // The document is opened before the renewal, so that either outcome is printed inside it, and
  // the single doEndDocument after the catch closes it for both.
  doBeginDocument(kKeysReportServiceDocument, true, std::nullopt, 0, 0);
  printKeysLine(kTitle, LIBPLIX_ALIGNMENT_CENTER);
  try {
    updateFnmKeys(due.useStorageAddress, &description);
    printKeysLine(L"Ключи проверки успешно обновлены", LIBPLIX_ALIGNMENT_LEFT);
    // The date is asked from the register again after the renewal, and the two lines are left out
    // if it gives none.
    if (const std::optional<std::time_t> last = lastKeysRenewal()) {
      printKeysLine(kLastRenewal, LIBPLIX_ALIGNMENT_LEFT);
      printKeysLine(dateText(*last), LIBPLIX_ALIGNMENT_RIGHT);
    }
  } catch (const Utils::Exception& error) {
    Logger::instance().error(kKeysReportLogTag, L"Не удалось обновить ключи: [%d - %ls]", error.code(),
                             describeKeysReportError(error).c_str());
    printKeysLine(kNotRenewed, LIBPLIX_ALIGNMENT_LEFT);
    const bool denied = error.code() == LIBPLIX_ERROR_MARKING_WORK_DENIED;
    // The age is printed only if it was the reason for the renewal. When marking work is denied,
    // the age and support lines are left out and only the failure's own lines follow.
    if (due.byAge && !denied) {
      if (due.lastRenewal) {
        printKeysLine(L"Ключи проверки не обновлялись", LIBPLIX_ALIGNMENT_LEFT);
        printKeysLine(L"более " + std::to_wstring(due.days) + L" дней (дня)", LIBPLIX_ALIGNMENT_LEFT);
        printKeysLine(kLastRenewal, LIBPLIX_ALIGNMENT_LEFT);
        printKeysLine(dateText(*due.lastRenewal), LIBPLIX_ALIGNMENT_RIGHT);
      } else {
        printKeysLine(L"Ключи проверки ни разу не обновлялись", LIBPLIX_ALIGNMENT_LEFT);
      }
    }
    // Urgent comes from storage state 2, the day count from the age check. The count means
    // something only with a known last renewal, hence the test before it.
    if ((due.urgent || (due.lastRenewal && due.days > kSupportAfterDays)) && !denied)
      printKeysLine(L"Обратитесь в службу технической поддержки", LIBPLIX_ALIGNMENT_LEFT);
    for (const std::wstring& line : keysFailureLines(error.code(), error.extendedCode()))
      printKeysLine(line, LIBPLIX_ALIGNMENT_LEFT);
  }
  doEndDocument(false, true, false, false);
  // Returned after a failure too, with whatever updateFnmKeys had put into it by then.
  return description;
}

}  // namespace Plix10::FiscalPrinter::Quen
