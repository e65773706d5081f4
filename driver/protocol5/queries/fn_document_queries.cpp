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

// Turns stored fiscal documents into outputs. Both lookups by number require the number first,
// then send the storage command and decode its block by byte offset. The newest receipt has no
// number given, so the search starts from the register's last document number and steps down until
// a block's type byte marks a receipt. It reads the plain form, whose type is at byte 0 and
// operation at byte 15.
constexpr const char* kLogCategory = "FiscalPrinter";
constexpr int kDocumentQueriesNoMoreData = 123;
constexpr uint8_t kFnDocumentShort = 0x40;
constexpr uint8_t kFnTicket = 0x41;

// The last receipt needs its header, operation and five-byte sum.
constexpr uint32_t kReceiptBlockMinimum = 21;

}  // namespace

void fnDocumentByNumber(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, Output& out) {
  const uint32_t number = inputs.require(LIBPLIX_PARAM_DOCUMENT_NUMBER).asInteger();
  // The decoder calls these on demand: the version for registrations, the plain document for a
  // receipt whose operation byte is 0. They hold the device by reference, so the source must not
  // outlive it.
  const FnDocumentSource source{
      [&device] { return device.ffdVersion(); },
      [&device](uint32_t plain) { return device.runFNCommand(kFnDocumentShort, documentNumberBytes(plain)); }};
  decodeFnDocument(device.doReadFnDocument(number), number, source, out);
}

void fnTicketByDocumentNumber(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, Output& out) {
  const uint32_t number = inputs.require(LIBPLIX_PARAM_DOCUMENT_NUMBER).asInteger();
  const Utils::CmdBuf ticket = device.runFNCommand(kFnTicket, documentNumberBytes(number));
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, calendarAt(ticket, 0));
  // Date in bytes 0 to 4, sign in 5 to 22, number in 23 to 26.
  out.bytes(LIBPLIX_PARAM_OFD_FISCAL_SIGN, ticket.mid(5, 18));
  out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, u32At(ticket, 23));
}

void fnLastReceipt(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  uint32_t number = fieldNumber(device.queryFiscal('1', '1'), 1);
  Utils::CmdBuf block;
  // A missing register field gives 0, so the loop is skipped and error 123 follows without a
  // storage command.
  for (; number > 0; --number) {
    block = device.runFNCommand(kFnDocumentShort, documentNumberBytes(number));
    if (block.empty()) {
      // This must come before the type check, which reads block[0].
      Logger::instance().error(kLogCategory, L"ФН вернул некорретные данные по чеку - пустой ответ");
      continue;
    }
    if (isReceiptDocument(block[0])) break;
  }
  if (number == 0) throw Utils::Exception(kDocumentQueriesNoMoreData, L"В ФН нет запрошенных данных чека");
  // Checked before the first output, so a short receipt leaves the list untouched.
  if (block.size() < kReceiptBlockMinimum) {
    Logger::instance().error(kLogCategory, L"ФН вернул некорретные данные по чеку - недостаточно данных для разбора");
    throw Utils::Exception(kDocumentQueriesNoMoreData, L"В ФН нет запрошенных данных чека (некорректный ответ от ФН)");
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
