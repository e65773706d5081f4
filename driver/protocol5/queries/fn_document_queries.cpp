// The fiscal-storage query's data types over stored documents: a document
// by number decoded by its type, the operator's ticket for a document, and
// the newest receipt.
#include "driver/capi/libplix10.h"
#include "driver/logging/logger.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/fn_document_body.h"
#include "driver/protocol5/queries/fn_query_data.h"

namespace Plix10::FiscalPrinter::Quen {

using namespace FnAnswer;

namespace {

constexpr const char* kLogCategory = "FiscalPrinter";
constexpr int kFnNoMoreData = 123;
constexpr uint8_t kFnDocumentShort = 0x40;
constexpr uint8_t kFnTicket = 0x41;

// Short form: type, ticket flag, date-time, number, fiscal sign.
constexpr int kShortHeaderSize = 15;
// Long form after its form code: tag-1192 flag, type, date-time, number,
// fiscal sign.
constexpr int kLongHeaderSize = 15;
// The last receipt needs its header, operation and five-byte sum.
constexpr uint32_t kReceiptBlockMinimum = 21;

}  // namespace

void fnDocumentByNumber(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, Output& out) {
  const uint32_t number = inputs.require(LIBPLIX_PARAM_DOCUMENT_NUMBER).asInteger();
  const FnDocumentAnswer answer = device.doReadFnDocument(number);

  FnDocumentHeader header;
  header.number = number;
  Utils::CmdBuf block = answer.block;
  if (answer.extended) {
    header.form = block[0];
    block = block.mid(1, block.size());
  }
  header.longForm = answer.extended && (header.form == 1 || header.form == 2);
  if (header.longForm) {
    header.hasTag1192 = block[0] != 0;
    header.type = block[1];
    out.dateTime(LIBPLIX_PARAM_DATE_TIME, calendarAt(block, 2));
    out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, u32At(block, 7));
    out.text(LIBPLIX_PARAM_FISCAL_SIGN, fiscalSignText(u32At(block, 11)));
    block = block.mid(kLongHeaderSize, block.size());
  } else {
    header.type = block[0];
    out.boolean(LIBPLIX_PARAM_HAS_OFD_TICKET, block[1] != 0);
    out.dateTime(LIBPLIX_PARAM_DATE_TIME, calendarAt(block, 2));
    out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, u32At(block, 7));
    out.text(LIBPLIX_PARAM_FISCAL_SIGN, fiscalSignText(u32At(block, 11)));
    block = block.mid(kShortHeaderSize, block.size());
  }
  out.integer(LIBPLIX_PARAM_FN_DOCUMENT_TYPE, header.type);
  appendDocumentBody(device, header, block, out);
}

void fnTicketByDocumentNumber(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, Output& out) {
  const uint32_t number = inputs.require(LIBPLIX_PARAM_DOCUMENT_NUMBER).asInteger();
  const Utils::CmdBuf ticket = device.runFNCommand(kFnTicket, FnAnswer::documentNumberBytes(number));
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, calendarAt(ticket, 0));
  out.bytes(LIBPLIX_PARAM_OFD_FISCAL_SIGN, ticket.mid(5, 18));
  out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, u32At(ticket, 23));
}

void fnLastReceipt(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  uint32_t number = fieldNumber(device.queryFiscal('1', '1'), 1);
  Utils::CmdBuf block;
  for (; number > 0; --number) {
    block = device.runFNCommand(kFnDocumentShort, FnAnswer::documentNumberBytes(number));
    if (block.empty()) {
      Logger::instance().error(kLogCategory, L"ФН вернул некорретные данные по чеку - пустой ответ");
      continue;
    }
    if (isReceiptDocument(block[0])) break;
  }
  if (number == 0) throw Utils::Exception(kFnNoMoreData, L"В ФН нет запрошенных данных чека");
  if (block.size() < kReceiptBlockMinimum) {
    Logger::instance().error(kLogCategory, L"ФН вернул некорретные данные по чеку - недостаточно данных для разбора");
    throw Utils::Exception(kFnNoMoreData, L"В ФН нет запрошенных данных чека (некорректный ответ от ФН)");
  }
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, calendarAt(block, 2));
  out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, u32At(block, 7));
  out.text(LIBPLIX_PARAM_FISCAL_SIGN, fiscalSignText(u32At(block, 11)));
  if (const int receiptType = receiptTypeOfOperation(block[15], isCorrectionDocument(block[0]))) {
    out.integer(LIBPLIX_PARAM_RECEIPT_TYPE, static_cast<uint32_t>(receiptType));
  }
  out.money(LIBPLIX_PARAM_RECEIPT_SUM, moneyAt(block, 16, 5));
}

}  // namespace Plix10::FiscalPrinter::Quen
