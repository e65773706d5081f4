// The register's own journal: the last fiscal document rebuilt as one TLV
// document, and a journal document found by its number or its GUID.
#include <memory>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/params/array_property.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/electronic_journal.h"
#include "driver/protocol5/queries/fn_answer_reader.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kLastDocumentOffset = 26;

std::string journalFieldText(const Utils::CmdBuf& field) {
  return std::string(reinterpret_cast<const char*>(field.constData()), field.size());
}

uint32_t decimalOf(const Utils::CmdBuf& field) {
  const std::string text = journalFieldText(field);
  if (text.empty() || text.size() > 10) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFu) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
  return static_cast<uint32_t>(value);
}

// "RR" and "RQ" answer the other key and the date-time; an answer without
// both cannot describe the document.
void requireTwoFields(const Fields& answer) {
  if (answer.size() < 2) throw Utils::Exception(LIBPLIX_ERROR_INTERNAL, L"");
}

}  // namespace

void Quen50FiscalPrinter::getLastDocumentJournal(const Utils::Properties&, Utils::Properties& out,
                                                 const Utils::Properties&) {
  Utils::CmdBuf status;
  try {
    status = doGetFNStatus();
  } catch (const Utils::Exception& e) {
    // A register or storage that refuses the status read has no document
    // to give; a lost link, the update lock-out and other failures of the
    // exchange itself are not an answer and reach the caller.
    if (e.extendedCode() != 0) return;
    throw;
  }
  if (FnAnswer::u32At(status, kLastDocumentOffset) == 0) return;
  const Utils::CmdBuf image = readLastDocumentImage();
  ElectronicJournal journal(this);
  out.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_TLV_LIST, journal.toTLV(image)));
}

void Quen50FiscalPrinter::findDocumentInJournal(const Utils::Properties& in, Utils::Properties& out,
                                                const Utils::Properties&) {
  const Utils::Property* number = nullptr;
  const Utils::Property* guid = nullptr;
  for (const Utils::Property* value : in) {
    if (value->id() == LIBPLIX_PARAM_DOCUMENT_NUMBER) number = value;
    if (value->id() == LIBPLIX_PARAM_GUID) guid = value;
  }
  if (!number && !guid) {
    throw Utils::Exception(LIBPLIX_ERROR_NO_REQUIRED_PARAM,
                           L"Не найден обязательный параметр (LIBPLIX_PARAM_GUID или LIBPLIX_PARAM_DOCUMENT_NUMBER)");
  }
  if (number && guid) {
    throw Utils::Exception(
        LIBPLIX_ERROR_INVALID_PARAM,
        L"Должен быть задан строго один параметр LIBPLIX_PARAM_GUID или LIBPLIX_PARAM_DOCUMENT_NUMBER");
  }
  if (number) {
    const uint32_t asked = number->asInteger();
    const Fields answer = queryFiscal('R', 'R', {Utils::CmdBuf::fromNumberString(asked)});
    requireTwoFields(answer);
    out.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_GUID, answer[0]));
    out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_DOCUMENT_NUMBER, asked));
    out.append(std::make_unique<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME,
                                                         convertDateTimeToUnix(journalFieldText(answer[1]), false)));
    return;
  }
  Utils::CmdBuf key;
  if (guid->type() == Utils::Property::TypeArray) {
    key = guid->asArray();
    out.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_GUID, key));
  } else if (guid->type() == Utils::Property::TypeString) {
    key = guidToArray(guid->asString());
    out.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_GUID, guid->asString()));
  }
  const Fields answer = queryFiscal('R', 'Q', {key});
  requireTwoFields(answer);
  out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_DOCUMENT_NUMBER, decimalOf(answer[0])));
  out.append(std::make_unique<Utils::DateTimeProperty>(LIBPLIX_PARAM_DATE_TIME,
                                                       convertDateTimeToUnix(journalFieldText(answer[1]), false)));
}

}  // namespace Plix10::FiscalPrinter::Quen
