// Opening the shift, also on the way to a receipt or a cash document, and
// the cash documents that put money into the drawer or take it out; the
// register's script "1003" registers the sum in the open document.
#include <optional>
#include <string>

#include "driver/frame/param_tlv.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/document_flags.h"
#include "driver/protocol5/documents/last_param.h"
#include "driver/protocol5/documents/link_loss.h"
#include "driver/protocol5/documents/no_cash.h"
#include "driver/protocol5/documents/open_document.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/status_fields.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr int kShiftMissingParameter = 8;
constexpr int kRebootBeforeShift = 2;
constexpr uint16_t kCashInTag = 1;
constexpr uint16_t kCashOutTag = 2;

Utils::CmdBuf shiftDecimal(int value) { return Utils::CmdBuf::fromString(std::to_string(value)); }

bool flagOf(const Utils::Properties& in, int id) {
  const Utils::Property* value = lastOf(in, id);
  return value != nullptr && value->asBool();
}

}  // namespace

void Quen50FiscalPrinter::loginCashierIfGiven(const Utils::Properties& in) {
  try {
    Utils::Properties out;
    Utils::Properties user;
    operatorLogin(in, out, user);
  } catch (const Utils::Exception& error) {
    // A document needs no cashier of its own.
    if (error.code() != kShiftMissingParameter) throw;
  }
}

void Quen50FiscalPrinter::doOpenShift(const ShiftOpening& opening) {
  if (settings().AutoTimeSync) syncTimeOnOpenShift();
  checkMergePositionsSupport();
  if (isCertification()) {
    const std::wstring text = doReportUpdateFnmKeys();
    if (opening.reportText) *opening.reportText = text;
  }
  const Status before = opening.status ? *opening.status : doGetStatusBytes();
  bool finished = false;
  doContinuePrintIfNeeded(before, &finished);
  // The interrupted document was this shift's opening: the shift is open.
  if (finished && openDocumentOf(before) == DocumentType::kShiftOpening) {
    documentMemo().finish(DocumentKind::ShiftOpening);
    return;
  }
  cacheDocumentNumberAndKind();
  const int openFlags = (opening.electronic ? OpenFlag::kElectronic : 0) |
                        ((opening.preItems || hasAdditionalHeaderLines()) ? OpenFlag::kDriverPrints : 0);
  const int closeFlags = (opening.postItems || hasAdditionalFooterLines()) ? CloseFlag::kDriverPrints : 0;
  if (!opening.electronic) printPreItemsFull(opening.preItems);
  queryFiscal('c', '1', {shiftDecimal(openFlags)});
  // The opening's additional attribute and data go in as tags 1276 and 1277.
  if (opening.in) writeDocumentAttributes(*opening.in, 1276, 1277);
  if (opening.in && opening.out) writeFNTags(*opening.in, *opening.out);
  try {
    documentMemo().sendClose(DocumentKind::ShiftOpening);
    queryFiscal('c', '2', {shiftDecimal(closeFlags)});
    writeLastFiscalDocumentToJournalIgnoreError(false);
    if (!opening.electronic) printPostItemsFull(opening.postItems);
  } catch (const Utils::Exception& error) {
    requireStoredOrCancel(error);
    // The storage holds the opening; only its printing is pending.
    writeLastFiscalDocumentToJournalIgnoreError(false);
    if (!opening.electronic) printPostItemsFull(opening.postItems);
  }
  receiptItems_.clear();
  receiptState_.mergePositions = false;
}

void Quen50FiscalPrinter::openShift(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  ShiftOpening opening;
  opening.electronic = flagOf(in, LIBPLIX_PARAM_REPORT_ELECTRONICALLY);
  if (settings().SilentReboot == kRebootBeforeShift && (doGetStatusBytes().flags & StatusBits::kShiftOpenFlag) == 0) {
    doRebootWithWait();
  }
  loginCashierIfGiven(in);
  opening.preItems = isNeedPreItems();
  opening.postItems = isNeedPostItems();
  std::wstring reportText;
  if (isCertification()) opening.reportText = &reportText;
  opening.in = &in;
  opening.out = &out;
  doOpenShift(opening);
  if (isCertification()) out.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_TEXT, reportText));
  assistantCache().setSessionOpened(true);
}

void Quen50FiscalPrinter::cashIncome(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  doCashDocument(in, out, kCashInTag);
}

void Quen50FiscalPrinter::cashOutcome(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties&) {
  doCashDocument(in, out, kCashOutTag);
}

void Quen50FiscalPrinter::doCashDocument(const Utils::Properties& in, Utils::Properties& out, uint16_t direction) {
  const Utils::Property* sum = lastOf(in, LIBPLIX_PARAM_SUM);
  if (sum == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_SUM);
  const bool electronic = flagOf(in, LIBPLIX_PARAM_DOCUMENT_ELECTRONICALLY);
  loginCashierIfGiven(in);
  const Status status = doContinuePrintIfNeeded();
  if ((status.flags & StatusBits::kShiftOpenFlag) == 0) {
    ShiftOpening opening;
    opening.electronic = electronic;
    opening.status = status;
    doOpenShift(opening);
    out.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_SHIFT_AUTO_OPENED, true));
  }
  // The register counts the cash documents as they close, the storage
  // does not: the count before this one tells later whether it closed.
  const DocumentKind kind = direction == kCashInTag ? DocumentKind::CashIn : DocumentKind::CashOut;
  documentMemo().cashCount = cashDocumentCount(kind);
  documentMemo().cashCountKnown = true;
  // An electronic cash document has no opening for the register to print.
  doBeginDocument(DocumentType::kService, !hasPreDocumentItems(), std::nullopt,
                  electronic ? OpenFlag::kElectronic | OpenFlag::kDriverPrints : 0, 0);
  const ParamTLV record(direction, Utils::CmdBuf::fromString(sum->asString(), Utils::Encodings::Utf8));
  bool scriptDone = false;
  try {
    // From the script on, the register may hold the sum.
    documentMemo().sendClose(kind);
    doRunUserScript("1003", record.encode(), -1);
    scriptDone = true;
    doEndDocument(electronic, false, false, isNeedPostItems());
  } catch (const Utils::Exception& error) {
    if (isLinkLoss(error.code())) {
      // Done only when the register closed and counted it once the link
      // was back.
      requireServiceDocumentClosedAfterLinkLoss(error);
    } else if (!scriptDone) {
      cancelFailedDocument();
      // The register holds less cash than was asked for.
      rethrowAsNoCash(error);
    } else {
      // Reporting success for a document the storage never took would tell
      // the caller that cash moved when it did not.
      requireStoredOrCancel(error);
    }
  }
  try {
    doOpenDrawer(0);
  } catch (const Utils::Exception&) {
    // The drawer is a convenience; the cash document is done.
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
