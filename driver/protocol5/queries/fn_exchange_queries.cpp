// The fiscal-storage query's data types about the exchanges: with the
// fiscal-data operator, the marking system and the keys server, and the
// errors the register met in them.
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/fn_query_data.h"

namespace Plix10::FiscalPrinter::Quen {

using namespace FnAnswer;

namespace {

// Goes through runFNCommand and comes back as a binary block read by byte offset. The other
// queries here name two-character commands and read numbered text fields.
constexpr uint8_t kFnExchangeStatus = 0x20;

// The error report of "05" and "07": the same layout, with the marking
// system's error in place of the operator's in "07".
struct ErrorReport {
  const char* command;
  int peerErrorId;
  int peerErrorTextId;
  // Set when field 4 of the report can be negative, so that it is read as a signed number.
  bool signedDocumentNumber;
};

// Sends one command and maps its fields by position. Fields 0 to 3 are read whatever the length of
// the answer. Later ones are read only when the answer is long enough, so a short answer leaves
// their parameters out of the outputs instead of reporting zeros.
void appendErrorReport(Quen50FiscalPrinter& device, const ErrorReport& report, Output& out) {
  const Fields answer = queryFiscalText(device, report.command);
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, fieldDateTime(answer, 0, false));
  const uint32_t network = fieldNumber(answer, 1);
  out.integer(LIBPLIX_PARAM_NETWORK_ERROR, network);
  out.text(LIBPLIX_PARAM_NETWORK_ERROR_TEXT, networkErrorText_50(static_cast<int>(network)));
  const uint32_t peer = fieldNumber(answer, 2);
  out.integer(report.peerErrorId, peer);
  // One text function serves both reports. Only the parameter ids tell the operator's error from
  // the marking system's.
  out.text(report.peerErrorTextId, ofdErrorText_50(static_cast<int>(peer)));
  const uint32_t storage = fieldNumber(answer, 3);
  out.integer(LIBPLIX_PARAM_FN_ERROR, storage);
  out.text(LIBPLIX_PARAM_FN_ERROR_TEXT, fnErrorText_50(static_cast<int>(storage)));
  if (answer.size() >= 5) {
    uint32_t document = fieldNumber(answer, 4);
    // "-1" stands for "no document" in the operator's report.
    if (report.signedDocumentNumber) {
      // "-1" reads as -1 and is reported as 0, while "152" stays 152. Without the signed reading a
      // negative value could not be told apart here.
      const int64_t value = fieldSigned(answer, 4);
      document = value < 0 ? 0 : static_cast<uint32_t>(value);
    }
    out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, document);
  }
  if (answer.size() >= 6) out.integer(LIBPLIX_PARAM_COMMAND_CODE, fieldNumber(answer, 5));
  // Only the lowest bit counts: 3 gives true, 2 gives false. The flag is field 7, hence the check
  // for eight fields; field 6 is not reported.
  if (answer.size() >= 8) out.boolean(LIBPLIX_PARAM_DATA_FOR_SEND_IS_EMPTY, (fieldNumber(answer, 7) & 1) != 0);
}

}  // namespace

// Joins two sources: the binary block gives the status, the read flag, the count, the number and
// the date at fixed offsets, and text command "08" gives the last time. If the second request
// throws, the outputs of the first are already in the list.
void fnOfdExchangeStatus(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Utils::CmdBuf block = device.runFNCommand(kFnExchangeStatus, {});
  out.integer(LIBPLIX_PARAM_OFD_EXCHANGE_STATUS, block[0]);
  out.boolean(LIBPLIX_PARAM_OFD_MESSAGE_READ, block[1] != 0);
  out.integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, u16At(block, 2));
  out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, u32At(block, 4));
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, dateTimeAt(block, 8));
  // Field 1 of "08" is also what fnKeysUpdateDateTime reports as the last success, there with a
  // different last argument to fieldDateTime.
  out.dateTime(LIBPLIX_PARAM_LAST_SUCCESSFUL_OKP, fieldDateTime(queryFiscalText(device, "08"), 1, false));
}

void fnErrors(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  appendErrorReport(device, {"05", LIBPLIX_PARAM_OFD_ERROR, LIBPLIX_PARAM_OFD_ERROR_TEXT, true}, out);
}

void fnIsmErrors(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  appendErrorReport(device, {"07", LIBPLIX_PARAM_ISM_ERROR, LIBPLIX_PARAM_ISM_ERROR_TEXT, false}, out);
}

// The date sits between the count and the document number here, so the number is field 2; in "U3"
// it is field 1.
void fnIsmExchangeStatus(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields answer = queryFiscalText(device, "06");
  out.integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, fieldNumber(answer, 0));
  out.dateTime(LIBPLIX_PARAM_DATE_TIME, fieldDateTime(answer, 1, false));
  out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, fieldNumber(answer, 2));
}

void fnMarkingModeStatus(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields mode = queryFiscalText(device, "U0");
  out.integer(LIBPLIX_PARAM_MARKING_MODE_CHECKING_STATUS, fieldNumber(mode, 0));
  out.integer(LIBPLIX_PARAM_MARK_CHECKING_COUNT, fieldNumber(mode, 1));
  out.integer(LIBPLIX_PARAM_MARK_SOLD_COUNT, fieldNumber(mode, 2));
  // Exactly 1 means begun; any other number, such as 2, gives false.
  out.boolean(LIBPLIX_PARAM_NOTICE_IS_BEGIN, fieldNumber(mode, 3) == 1);
  out.integer(LIBPLIX_PARAM_NOTICE_FREE_MEMORY, fieldNumber(mode, 4));
  out.integer(LIBPLIX_PARAM_NOTICE_COUNT, fieldNumber(mode, 5));
  // The state of the mark check in the register takes a second command, sent after the "U0"
  // outputs are appended.
  const Fields inCash = queryFiscalText(device, "U1");
  out.integer(LIBPLIX_PARAM_MARK_CHECKING_STATUS_IN_CASH, fieldNumber(inCash, 0));
  out.integer(LIBPLIX_PARAM_MARK_CHECKING_TYPE_IN_CASH, fieldNumber(inCash, 1));
  out.integer(LIBPLIX_PARAM_MARK_CHECKING_STAGE_IN_CASH, fieldNumber(inCash, 2));
}

void fnCheckMarkTime(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields answer = queryFiscalText(device, "U2");
  // Older firmware reports only the two sending times.
  if (answer.size() >= 4) {
    // The same parameter moves with the answer's length: the sending time is field 1 of a
    // four-field answer but field 0 of a shorter one, and the full sending time is field 3 or
    // field 1.
    out.integer(LIBPLIX_PARAM_FN_CHECK_MARK_TIME, fieldNumber(answer, 0));
    out.integer(LIBPLIX_PARAM_SENDING_MARK_TIME, fieldNumber(answer, 1));
    out.integer(LIBPLIX_PARAM_MARKING_SERVER_EXCHANGE_TIME, fieldNumber(answer, 2));
    out.integer(LIBPLIX_PARAM_FULL_SENDING_MARK_TIME, fieldNumber(answer, 3));
  } else {
    out.integer(LIBPLIX_PARAM_SENDING_MARK_TIME, fieldNumber(answer, 0));
    out.integer(LIBPLIX_PARAM_FULL_SENDING_MARK_TIME, fieldNumber(answer, 1));
  }
}

void fnNotificationStatus(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields answer = queryFiscalText(device, "U3");
  out.integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, fieldNumber(answer, 0));
  out.integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, fieldNumber(answer, 1));
}

// Both times come from a single "08" answer, the attempt in field 0 and the success in field 1.
void fnKeysUpdateDateTime(Quen50FiscalPrinter& device, const FnQueryInputs&, Output& out) {
  const Fields answer = queryFiscalText(device, "08");
  out.dateTime(LIBPLIX_PARAM_LAST_ATTEMPTION_FNM_UPDATE_KEYS_DATE_TIME, fieldDateTime(answer, 0, true));
  out.dateTime(LIBPLIX_PARAM_LAST_SUCCESS_FNM_UPDATE_KEYS_DATE_TIME, fieldDateTime(answer, 1, true));
}

}  // namespace Plix10::FiscalPrinter::Quen
