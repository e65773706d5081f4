// Keeping closed fiscal documents in the driver's document journal: the
// register's journal image of its last document, with the storage's number,
// the shift, the document number and its date-time. Writing it never fails
// the document operation that closed the document.
#include <exception>
#include <string>

#include "driver/logging/logger.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/fn_blocks.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr char kJournalWritingLogTag[] = "FiscalPrinter";
constexpr int kDamagedJournal = 410;

// A fiscal document holds at most 30720 bytes; a register still sending
// after many times that is broken, not slow.
constexpr int kMaxImagePieces = 16384;
constexpr uint32_t kMaxImageBytes = 512 * 1024;

// Status block: last document's date-time, storage number, document number.
constexpr size_t kDateTimeAt = 5;
constexpr size_t kSerialAt = 10;
constexpr size_t kSerialLength = 16;
constexpr size_t kDocumentNumberAt = 26;

struct LastDocument {
  uint32_t number = 0;
  std::wstring fnSerial;
};

LastDocument lastDocumentOf(const Utils::CmdBuf& status) {
  LastDocument last;
  last.number = littleEndianAt(status, kDocumentNumberAt, 4);
  if (last.number == 0) return last;
  requireBytes(status, kSerialAt, kSerialLength);
  last.fnSerial = status.mid(kSerialAt, kSerialLength).asString(Utils::Encodings::Cp866);
  return last;
}

time_t dateTimeOf(const Utils::CmdBuf& status) {
  requireBytes(status, kDateTimeAt, 5);
  const uint8_t* at = status.constData() + kDateTimeAt;
  return convertDateTimeToUnix(at[0], at[1], at[2], at[3], at[4], 0);
}

std::wstring messageOf(const std::exception& error) { return Utils::Encodings::utf8_to_wstr(error.what()); }

void logFailure(const wchar_t* format, const std::exception& error) {
  Logger& log = Logger::instance();
  if (log.isEnabled(kJournalWritingLogTag, Logger::Error))
    log.error(kJournalWritingLogTag, format, messageOf(error).c_str());
}

}  // namespace

std::optional<Utils::CmdBuf> Quen50FiscalPrinter::journalStatusBlock() {
  if (!settings().UseDocumentsJournal) return std::nullopt;
  try {
    return doGetFNStatus();
  } catch (const Utils::Exception&) {
    // Without a storage there is nothing to keep, and nothing to say.
    return std::nullopt;
  }
}

std::unique_ptr<Journal::IJournal> Quen50FiscalPrinter::makeJournal() { return journalFactory_(settings()); }

Utils::CmdBuf Quen50FiscalPrinter::readLastDocumentImage() {
  // The image is the cashier's and the buyer's data: kept out of the log.
  queryFiscal('R', '1');
  Utils::CmdBuf image;
  for (int piece = 0;; ++piece) {
    const Fields answer = queryFiscal('R', '2', {}, -1, ExchangeFlag::kSensitive);
    // The exchange drops an empty last field: no field ends the image too.
    if (answer.empty() || answer[0].size() == 0) break;
    if (piece >= kMaxImagePieces || image.size() + answer[0].size() > kMaxImageBytes) {
      queryFiscal('R', '3');
      throw Utils::Exception(kDamagedJournal, L"Электронный журнал испорчен");
    }
    image.append(answer[0]);
  }
  queryFiscal('R', '3');
  return image;
}

void Quen50FiscalPrinter::writeLastFiscalDocumentToJournal(bool takeClosedShift) {
  const std::optional<Utils::CmdBuf> found = journalStatusBlock();
  if (!found) return;
  const Utils::CmdBuf& status = *found;
  const LastDocument last = lastDocumentOf(status);
  if (last.number == 0) return;
  const time_t dateTime = dateTimeOf(status);
  const Utils::CmdBuf shiftBlock = doGetFNShiftStatus();
  const uint32_t openFlag = littleEndianAt(shiftBlock, 0, 1);
  const uint32_t storedShift = littleEndianAt(shiftBlock, 1, 2);
  const int32_t shift = (openFlag != 0 || takeClosedShift) ? static_cast<int32_t>(storedShift) : 0;
  const Utils::CmdBuf image = readLastDocumentImage();

  std::unique_ptr<Journal::IJournal> journal = makeJournal();
  Logger& log = Logger::instance();
  if (log.isEnabled(kJournalWritingLogTag, Logger::Info)) {
    log.info(kJournalWritingLogTag, L"Запись документа в БД:");
    log.info(kJournalWritingLogTag, L"  ФН %ls", last.fnSerial.c_str());
    log.info(kJournalWritingLogTag, L"  Смена №%d", shift);
    log.info(kJournalWritingLogTag, L"  Документ №%d", static_cast<int>(last.number));
    log.info(kJournalWritingLogTag, L"  Дата и время %ls",
             Utils::DateTimeProperty(LIBPLIX_PARAM_DATE_TIME, dateTime).asString().c_str());
    log.info(kJournalWritingLogTag, L"Начинаем запись документа в БД...");
  }
  journal->writeDocument(last.fnSerial, shift, static_cast<int32_t>(last.number), image, dateTime);
  if (log.isEnabled(kJournalWritingLogTag, Logger::Info)) log.info(kJournalWritingLogTag, L"Запись завершена");
}

void Quen50FiscalPrinter::writeLastFiscalDocumentToJournalIgnoreError(bool takeClosedShift) {
  try {
    writeLastFiscalDocumentToJournal(takeClosedShift);
  } catch (const std::exception& error) {
    logFailure(L"Ошибка при сохранении документа в БД - %ls", error);
  }
}

void Quen50FiscalPrinter::saveLastDocumentInJournalIfNeeded(bool takeClosedShift) {
  try {
    const std::optional<Utils::CmdBuf> status = journalStatusBlock();
    if (!status) return;
    const LastDocument last = lastDocumentOf(*status);
    if (last.number == 0) return;
    const bool stored = !makeJournal()->getDocumentsByNumbers(last.fnSerial, last.number, last.number).empty();
    if (!stored) writeLastFiscalDocumentToJournal(takeClosedShift);
  } catch (const std::exception& error) {
    logFailure(L"Ошибка при пересохранении документа в БД - %ls", error);
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
