// Reports: the two fiscal reports (shift closing, state of settlements)
// with their document frame, the reports the register runs as scripts or
// single commands, and reprints of documents kept in the driver's journal.
#include <algorithm>
#include <string>

#include "driver/frame/fiscal_printer_handle.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/document_flags.h"
#include "driver/protocol5/documents/last_param.h"
#include "driver/protocol5/documents/link_loss.h"
#include "driver/protocol5/documents/open_document.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

namespace ReportType {
// Values of the report type parameter that have a branch of their own in report(). Other supported
// types are found in kSingleCommands, and a type in neither place is refused.
constexpr int kCloseShift = 0;
constexpr int kX = 1;
constexpr int kSettlementState = 3;
constexpr int kFnDocumentByNumber = 7;
constexpr int kDepartments = 9;
constexpr int kJournalByNumbers = 21;
constexpr int kJournalByShifts = 22;
}  // namespace ReportType

// The code of an error that operatorLogin may raise and that report() lets pass.
constexpr int kMissingParameter = 8;
constexpr int kNotSupported = 11;
constexpr int kNoJournalDocuments = 232;
constexpr int kReprintPiece = 256;

// The reports that are one command of the register.
struct SingleCommand {
  int type;
  // Two letters without a closing zero: use them one by one, never as a C string.
  char code[2];
  const char* field;  // null: no field
  int timeout;
};
constexpr SingleCommand kSingleCommands[] = {
    {2, {'e', '4'}, "0", 120000},     {4, {'r', 'a'}, nullptr, 60000}, {5, {'r', 'b'}, nullptr, 60000},
    {6, {'r', 'c'}, "0", 600000},     {12, {'e', '6'}, "0", 120000},   {23, {'e', '5'}, nullptr, 60000},
    {24, {'C', '4'}, nullptr, 10000},
};

// The two reports that close a fiscal document.
struct FiscalReport {
  uint32_t finishedDocumentType;  // an interrupted report of this type was this one
  char open[2];
  int openTimeout;
  char close[2];
  int closeTimeout;
  int attributeTag;
  int dataTag;
  // Besides choosing the document kind, this turns on the steps that belong to a shift closing
  // alone: the statistics call, the session flag and the reboot at the end.
  bool closesShift;
};
constexpr FiscalReport kShiftClose{
    DocumentType::kShiftClosing, {'c', 'A'}, 30000, {'c', 'B'}, 600000, 1278, 1279, true};
constexpr FiscalReport kSettlementState{
    DocumentType::kExchangeStatus, {'e', '1'}, -1, {'e', '2'}, 60000, 1280, 1281, false};

// Throws an error carrying the missing id. The reference points into the caller's list and lives
// no longer than that list's property.
const Utils::Property& required(const Utils::Properties& in, int id) {
  const Utils::Property* found = in.get(id);
  if (found == nullptr) throw Utils::NoRequiredParamException(id);
  return *found;
}

Utils::CmdBuf text(const char* value) { return Utils::CmdBuf::fromString(std::string(value)); }
Utils::CmdBuf reportDecimal(int value) { return Utils::CmdBuf::fromString(std::to_string(value)); }

}  // namespace

// Checks the parameters, logs the cashier in, then runs the branch for the type. Types without a
// branch are looked up in the table of single commands. The third list is not used.
void Quen50FiscalPrinter::report(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  const int type = static_cast<int>(required(in, LIBPLIX_PARAM_REPORT_TYPE).asInteger());
  // A malformed request reaches the register with nothing at all.
  if (type == ReportType::kFnDocumentByNumber) required(in, LIBPLIX_PARAM_DOCUMENT_NUMBER);
  if (type == ReportType::kJournalByNumbers) {
    required(in, LIBPLIX_PARAM_DOCUMENT_NUMBER);
    required(in, LIBPLIX_PARAM_DOCUMENT_NUMBER_END);
  }
  if (type == ReportType::kJournalByShifts) {
    required(in, LIBPLIX_PARAM_SHIFT_NUMBER);
    required(in, LIBPLIX_PARAM_SHIFT_NUMBER_END);
  }
  try {
    // Lists of its own for the login, so that nothing it puts out mixes with the report's output.
    Utils::Properties scratchOut;
    Utils::Properties scratchUser;
    operatorLogin(in, scratchOut, scratchUser);
  } catch (const Utils::Exception& error) {
    // A report needs no cashier of its own.
    if (error.code() != kMissingParameter) throw;
  }

  switch (type) {
    case ReportType::kCloseShift:
      runFiscalReport(type, in, out);
      return;
    case ReportType::kSettlementState:
      runFiscalReport(type, in, out);
      return;
    case ReportType::kX:
      doBeginDocument(DocumentType::kService, !hasPreDocumentItems(), std::nullopt, 0, 0);
      try {
        doRunUserScript("1004", Utils::CmdBuf(), 30000);
        // The storage never holds the report: once its close went out, only
        // the register's status tells after a lost link.
        documentMemo().sendClose(DocumentKind::XReport);
        doEndDocument(false, false, false, isNeedPostItems());
      } catch (const Utils::Exception& error) {
        // Other errors leave at once, and the memo's finish below is not reached. A lost link goes
        // on to the status check, and if that returns, the report counts as done.
        if (!isLinkLoss(error.code())) throw;
        requireServiceDocumentClosedAfterLinkLoss(error);
      }
      documentMemo().finish(DocumentKind::XReport);
      return;
    case ReportType::kDepartments:
      doContinuePrintIfNeeded();
      doRunUserScript("1005", Utils::CmdBuf(), 120000);
      return;
    case ReportType::kFnDocumentByNumber: {
      const std::wstring number = required(in, LIBPLIX_PARAM_DOCUMENT_NUMBER).asString();
      doContinuePrintIfNeeded();
      queryFiscal('e', '3', {Utils::CmdBuf::fromString(number, Utils::Encodings::Utf8)}, 120000);
      return;
    }
    case ReportType::kJournalByNumbers:
    case ReportType::kJournalByShifts:
      reprintJournalDocuments(in, type);
      return;
    default:
      break;
  }
  // The type is looked up before any printing is continued, so an unsupported one fails without
  // that step. As examples, type 2 sends "e4" with the field "0", and type 4 sends "ra" with no
  // field.
  const auto* single = std::find_if(std::begin(kSingleCommands), std::end(kSingleCommands),
                                    [type](const SingleCommand& command) { return command.type == type; });
  if (single == std::end(kSingleCommands)) throw Utils::Exception(kNotSupported, L"");
  doContinuePrintIfNeeded();
  Fields fields;
  if (single->field) fields.push_back(text(single->field));
  queryFiscal(static_cast<uint8_t>(single->code[0]), static_cast<uint8_t>(single->code[1]), fields, single->timeout);
}

// Called between a report's opening and closing commands, with the two tags that belong to that
// report. Text is encoded with the attributes' encoding and arrays go as raw bytes. Additional
// data of another type is left out.
void Quen50FiscalPrinter::writeDocumentAttributes(const Utils::Properties& in, int attributeTag, int dataTag) {
  if (const Utils::Property* attribute = lastOf(in, LIBPLIX_PARAM_ADDITIONAL_ATTRIBUTE)) {
    writeTagValue(attributeTag, attribute->asArrayWithEncoding(getAttributesEncoding()), true);
  }
  if (const Utils::Property* data = lastOf(in, LIBPLIX_PARAM_ADDITIONAL_DATA)) {
    if (data->type() == Utils::Property::TypeString) {
      writeTagValue(dataTag, data->asArrayWithEncoding(getAttributesEncoding()), true);
    } else if (data->type() == Utils::Property::TypeArray) {
      writeTagValue(dataTag, data->asArray(), true);
    }
  }
}

// Works in two stages with different failure rules. Up to the closing command an error simply
// passes on after the queues are cleared. From the closing on, the storage may already hold the
// report, so a driver error is first checked against it. The print queues are emptied on each of
// these paths, so that no items are carried over to the next document.
void Quen50FiscalPrinter::runFiscalReport(int reportType, const Utils::Properties& in, Utils::Properties& out) {
  const FiscalReport& report = reportType == ReportType::kCloseShift ? kShiftClose : kSettlementState;
  const DocumentKind kind = report.closesShift ? DocumentKind::ShiftClosing : DocumentKind::FiscalReport;
  bool electronic = false;
  int closeFlags = 0;
  try {
    // Read before printing is continued, because afterwards the register no longer shows which
    // document had been open.
    const Status before = doGetStatusBytes();
    bool finished = false;
    doContinuePrintIfNeeded(before, &finished);
    // If the document just finished was this same report, the caller's request is already met;
    // going on would run the report a second time.
    if (finished && openDocumentOf(before) == report.finishedDocumentType) {
      documentMemo().finish(kind);
      return;
    }
    if (report.closesShift && handle() != nullptr) static_cast<FiscalPrinterHandle*>(handle())->runStatSend();
    cacheDocumentNumberAndKind();
    const Utils::Property* electronicParam = in.get(LIBPLIX_PARAM_REPORT_ELECTRONICALLY);
    electronic = electronicParam != nullptr && electronicParam->asBool();
    const int openFlags =
        (electronic ? OpenFlag::kElectronic : 0) | (hasPreDocumentItems() ? OpenFlag::kDriverPrints : 0);
    // Settled in the first stage because the closing command needs it, together with the
    // electronic flag, in the second.
    closeFlags = hasPostDocumentItems() ? CloseFlag::kDriverPrints : 0;
    // An electronic report has no paper, so the items queued before and after it are not printed.
    if (!electronic) printPreItemsFull(isNeedPreItems());
    queryFiscal(static_cast<uint8_t>(report.open[0]), static_cast<uint8_t>(report.open[1]), {reportDecimal(openFlags)},
                report.openTimeout);
    writeDocumentAttributes(in, report.attributeTag, report.dataTag);
    writeFNTags(in, out);
  } catch (...) {
    // The opened report is left for the next operation to finish.
    clearAllItemQueues();
    throw;
  }

  try {
    // Noted before the command leaves, so the memo knows of the closing even if its answer is
    // lost.
    documentMemo().sendClose(kind);
    queryFiscal(static_cast<uint8_t>(report.close[0]), static_cast<uint8_t>(report.close[1]),
                {reportDecimal(closeFlags)}, report.closeTimeout);
    // The report is closed by now, so a failed journal write must not turn it into an error.
    writeLastFiscalDocumentToJournalIgnoreError(report.closesShift);
    if (!electronic) printPostItemsFull(isNeedPostItems());
    if (report.closesShift) assistantCache().setSessionOpened(false);
  } catch (const Utils::Exception& error) {
    clearAllItemQueues();
    // Control goes on past this call just when the report counts as stored; otherwise the call
    // throws and the caller sees a failure.
    requireStoredOrCancel(error);
    // The storage closed the report; only its printing is pending.
    writeLastFiscalDocumentToJournalIgnoreError(report.closesShift);
  } catch (...) {
    // Exceptions of other types get no check against the storage and pass on as they are.
    clearAllItemQueues();
    throw;
  }
  clearAllItemQueues();
  // Also reached when the closing's answer was lost but the report turned out to be stored. It
  // comes last, after the queues are cleared.
  if (report.closesShift && settings().SilentReboot == 1) doRebootWithWait();
}

// Takes the documents from the driver's journal and feeds them to the register one after another
// as a single run of "RA", "RB" and "RC" commands.
void Quen50FiscalPrinter::reprintJournalDocuments(const Utils::Properties& in, int reportType) {
  const bool byNumbers = reportType == ReportType::kJournalByNumbers;
  const uint32_t first =
      required(in, byNumbers ? LIBPLIX_PARAM_DOCUMENT_NUMBER : LIBPLIX_PARAM_SHIFT_NUMBER).asInteger();
  const uint32_t last =
      required(in, byNumbers ? LIBPLIX_PARAM_DOCUMENT_NUMBER_END : LIBPLIX_PARAM_SHIFT_NUMBER_END).asInteger();
  std::unique_ptr<Journal::IJournal> journal = makeJournal();
  // The journal is searched by the serial of the current storage as well as by the range of
  // numbers.
  const std::wstring fnSerial = doGetFNSerial();
  const std::vector<Utils::CmdBuf> documents = byNumbers ? journal->getDocumentsByNumbers(fnSerial, first, last)
                                                         : journal->getDocumentsByShifts(fnSerial, first, last);
  // Thrown before the first "RA", so an empty range starts no reprint.
  if (documents.empty()) throw Utils::Exception(kNoJournalDocuments, L"");
  for (size_t i = 0; i < documents.size(); ++i) {
    const Utils::CmdBuf& document = documents[i];
    // The flags join the documents into one run: "RA" has "0" for the first and "4" for the rest,
    // "RC" has "4" until the last, which has "0". Three documents give RA 0, RC 4, RA 4, RC 4, RA
    // 4, RC 0; a single one has "0" in both.
    queryFiscal('R', 'A', {text("1"), text(i == 0 ? "0" : "4")});
    // A document of 600 bytes goes as pieces of 256, 256 and 88. The minimum below keeps the last
    // piece within the document.
    for (uint32_t at = 0; at < document.size(); at += kReprintPiece) {
      // A whole fiscal document: the cashier's and the buyer's data.
      queryFiscal('R', 'B', {document.mid(at, std::min<uint32_t>(kReprintPiece, document.size() - at))}, 30000,
                  ExchangeFlag::kSensitive);
    }
    queryFiscal('R', 'C', {text(i + 1 == documents.size() ? "0" : "4")});
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
