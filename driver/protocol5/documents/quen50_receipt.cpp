// The life of a fiscal receipt: opening (with the shift on the way, the
// taxation system and the opening tags), closing (paying what remains and
// judging a failed close by what the storage holds), cancelling, and
// finishing an interrupted print.
#include <cstdio>
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer_error.h"
#include "driver/params/json_cache.h"
#include "driver/params/param_ids.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/document_flags.h"
#include "driver/protocol5/documents/last_param.h"
#include "driver/protocol5/documents/link_loss.h"
#include "driver/protocol5/documents/open_document.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/receipt_type.h"
#include "driver/protocol5/queries/status_fields.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// Tested once, right after a receipt opens, to set receiptState_.correctionItemsAllowed, which
// payRemainder reads later.
constexpr uint32_t kCorrectionItemsAvailable = 0x04;
constexpr int kTaxationEnvd = 8;
// Number of the register setting that supplies the taxation system when the request carries no
// usable tag 1055.
constexpr int kDefaultTaxationSetting = 50;
// Driver-kept cash-drawer switches.
constexpr int kOpenDrawerOnCloseSetting = 9;
// Consulted only when payments were made and none of them was a nonzero sum of type 0.
constexpr int kDrawerOnlyWithCashSetting = 65;

// The register's document type of a receipt type; 0 (refused by the
// register) for anything else.
int deviceDocumentType(int receiptType) {
  // The two numberings differ: 4 and 5 become 3 and 4, and 7 to 10 become 12 to 15. Types 3 and 6
  // have no entry, so they end in the default like any unknown number.
  switch (receiptType) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 3;
    case 5:
      return 4;
    case 7:
      return 12;
    case 8:
      return 13;
    case 9:
      return 14;
    case 10:
      return 15;
    default:
      return 0;
  }
}

// The caller chooses what an omitted parameter means: merging is off by default, while clearing
// the marking table on cancel is on.
bool flagOf(const Utils::Properties& in, int id, bool absent) {
  const Utils::Property* value = lastOf(in, id);
  return value == nullptr ? absent : value->asBool();
}

// Error 148 names the tag; any other error passes as it is.
Utils::Exception tagWriteError(int tag, const Utils::Exception& error) {
  if (error.code() != LIBPLIX_ERROR_FISCAL_PROPERTY_WRITE) return error;
  // The original description is kept in brackets after the tag number, and the code stays the
  // same, so callers that test the code are unaffected.
  const std::wstring description = FiscalPrinterError(error).description();
  wchar_t text[512];
  std::swprintf(text, sizeof text / sizeof text[0], L"%ls %d (%ls)", L"Ошибка программирования реквизита", tag,
                description.c_str());
  return Utils::Exception(LIBPLIX_ERROR_FISCAL_PROPERTY_WRITE, text);
}

}  // namespace

// A nonzero tag 1055 in the request wins over the register's setting 50. When neither gives a
// value the receipt is refused here, before openReceipt begins a document.
int Quen50FiscalPrinter::receiptTaxationSystem(const Utils::Properties& in) {
  const Utils::Property* given = lastOf(in, 1055);
  if (given != nullptr && given->asInteger() != 0) {
    if (static_cast<int>(given->asInteger()) == kTaxationEnvd)
      throw Utils::Exception(LIBPLIX_ERROR_INVALID_TAXATION_TYPE, L"");
    return static_cast<int>(given->asInteger());
  }
  int value = 0;
  try {
    const Utils::Properties setting = doReadSettingHigh(kDefaultTaxationSetting);
    const Utils::Property* found = lastOf(setting, LIBPLIX_PARAM_SETTING_VALUE);
    value = found == nullptr ? 0 : static_cast<int>(found->asInteger());
  } catch (const Utils::Exception& error) {
    // These two errors count as a setting that holds nothing, so they end in the taxation error
    // below. Any other error, a lost link for instance, passes to the caller under its own code.
    if (error.code() == LIBPLIX_ERROR_INVALID_SCRIPT_NUMBER || error.code() == LIBPLIX_ERROR_SCRIPTS_FAULT)
      value = 0;
    else
      throw;
  }
  if (value == 0) throw Utils::Exception(LIBPLIX_ERROR_INVALID_TAXATION_TYPE, L"");
  return value;
}

// Needs a document already begun by doBeginDocument. Tags 1008 and 1125 go first, then the
// remaining ones in the order of the caller's list. A throw from here makes openReceipt cancel the
// document.
void Quen50FiscalPrinter::writeReceiptOpeningTags(const Utils::Properties& in, Utils::Properties& out) {
  if (const Utils::Property* contact = lastOf(in, 1008)) {
    writeTagValue(1008, contact->asArrayWithEncoding(getAttributesEncoding()), contact->isPrintable());
  }
  // A false flag is left out altogether; a true one is written as the single byte 1.
  if (const Utils::Property* flag = lastOf(in, 1125); flag != nullptr && flag->asBool()) {
    Utils::CmdBuf one;
    one.push_back(1);
    writeTagValue(1125, one, flag->isPrintable());
  }
  // Reset for each receipt, so that a zone from an earlier one is not carried over when this
  // request has no tag 1011.
  receiptState_.timeZone = -1;
  for (const Utils::Property* value : in) {
    const int tag = value->id();
    // Ids above kFirstParamId are driver parameters, not tags. 1008 and 1125 were handled above,
    // and 1055 already reached the register as the taxation argument of doBeginDocument.
    if (tag > Params::kFirstParamId || tag == 1008 || tag == 1055 || tag == 1125) continue;
    // The time zone is only remembered here, not written with the opening tags; closeReceipt has a
    // step of its own for it.
    if (tag == 1011) {
      receiptState_.timeZone = static_cast<int>(value->asInteger());
      continue;
    }
    if (tag == 1057 && value->asInteger() == 0) continue;
    try {
      writeTagValue(tag, value->asArrayWithEncoding(getAttributesEncoding()), value->isPrintable());
    } catch (const Utils::Exception& error) {
      // The number goes into the output list before the throw, so the caller can read the failed
      // tag without parsing the error text.
      out.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_ERROR_TAG_NUMBER, static_cast<uint32_t>(tag)));
      throw tagWriteError(tag, error);
    }
  }
}

// The order matters: finish pending printing, log the cashier in, cancel a receipt left behind,
// open the shift, settle the taxation system, then begin the document and write its tags. Failures
// before doBeginDocument leave no new receipt, though a shift opened on the way stays open.
void Quen50FiscalPrinter::openReceipt(const Utils::Properties& in, Utils::Properties& out,
                                      const Utils::Properties& user) {
  receiptItems_.clear();
  receiptState_.mergePositions = flagOf(in, LIBPLIX_PARAM_MERGE_POSITIONS, false);
  // The mere presence of the parameter asks for an estimate; its value is not looked at.
  const bool estimateOnly = lastOf(in, LIBPLIX_PARAM_MODE) != nullptr;
  const Utils::Property* receiptType = lastOf(in, LIBPLIX_PARAM_RECEIPT_TYPE);
  Status status = doContinuePrintIfNeeded();
  loginCashierIfGiven(in);
  if (receiptType == nullptr) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_RECEIPT_TYPE);
  // The estimate stops here, before any shift or document is opened. It runs after the cashier
  // login because the calculator counts the registered cashier's name and vatin.
  if (estimateOnly) {
    receiptCalculator_.openReceipt(in);
    receiptCalculator_.appendTo(out);
    return;
  }
  // The failed operation could not cancel its receipt while the link was
  // down; a receipt opened on purpose since then is not marked.
  if (cancelReceiptLeftOpen(status)) {
    // The status taken before the cancel no longer describes the register, and the shift check
    // below depends on it. The merge flag is taken from the request again, whatever the cancel did
    // to the receipt state.
    status = doGetStatusBytes();
    receiptState_.mergePositions = flagOf(in, LIBPLIX_PARAM_MERGE_POSITIONS, false);
  }

  receiptState_.electronicReceipt = flagOf(in, LIBPLIX_PARAM_RECEIPT_ELECTRONICALLY, false);
  // The output flag is added only after doOpenShift returned, so a failed opening is never
  // reported as an opened shift.
  if ((status.flags & StatusBits::kShiftOpenFlag) == 0) {
    ShiftOpening opening;
    opening.status = status;
    opening.forReceipt = true;
    doOpenShift(opening);
    out.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_SHIFT_AUTO_OPENED, true));
  }
  cacheDocumentNumberAndKind();
  const int taxation = receiptTaxationSystem(in);
  try {
    writeUserAttributes(user);
  } catch (const Utils::Exception& error) {
    throw Utils::Exception(error.code(), error.description());
  }
  const bool electronic = receiptState_.electronicReceipt;
  const int flags =
      (electronic ? OpenFlag::kElectronic : 0) | (flagOf(in, LIBPLIX_PARAM_USE_VAT18, false) ? OpenFlag::kVat18 : 0);
  // The register prints the opening itself only for a paper receipt with no pre-document items
  // waiting.
  const bool devicePrintsOpening = !electronic && !hasPreDocumentItems();
  // From here on the register may hold the receipt, even when "b1" never
  // answers; a refusal leaves things as they were.
  const bool receiptWasOpen = documentMemo().receiptOpen;
  documentMemo().receiptOpen = true;
  try {
    doBeginDocument(deviceDocumentType(static_cast<int>(receiptType->asInteger())), devicePrintsOpening, std::nullopt,
                    flags, taxation);
  } catch (const Utils::Exception& error) {
    if (!isLinkLoss(error.code())) documentMemo().receiptOpen = receiptWasOpen;
    throw;
  }
  // A receipt with only part of its tags must not stay open, so any failure in this block cancels
  // the document and passes the first error on.
  try {
    writeReceiptOpeningTags(in, out);
    // The receipt type and the permitted operations are taken from the register's answer after the
    // opening, not from the request.
    const Status opened = doGetStatusBytes();
    receiptState_.cachedReceiptType = receiptTypeFromDocumentType(opened.documentType);
    receiptState_.correctionItemsAllowed = (opened.availableOperations & kCorrectionItemsAvailable) != 0;
  } catch (const Utils::Exception&) {
    try {
      doCancelDocument(true);
    } catch (const Utils::Exception&) {
      // The opening's own error is the one the caller needs.
    }
    throw;
  }
  // Leftovers of the previous receipt are dropped only now, once the new one is open with its tags
  // written.
  receiptState_.correctionSum.clear();
  receiptState_.receiptMarking = false;
  receiptState_.markedItems = false;
  resetCachedAttrubutes();
  receiptState_.electronicPaymentDetails = Utils::CmdBuf();
  // A failure here leaves the receipt open: it is the register's now.
  receiptCalculator_.openReceipt(in);
  receiptCalculator_.appendTo(out);
}

// The document is cancelled first; if that throws, the marking results and the marking flag stay
// as they were. With clearing switched off the table is kept, but the receipt no longer counts as
// a marked one.
void Quen50FiscalPrinter::cancelReceipt(const Utils::Properties& in, Utils::Properties& out,
                                        const Utils::Properties& user) {
  doCancelDocument(false);
  if (flagOf(in, LIBPLIX_PARAM_CLEAR_MARKING_TABLE, true) && receiptState_.receiptMarking) {
    clearMarkingCodeValidationResult(in, out, user);
    endMarkingValidations();
    ownMarkingTable().clear();
  }
  receiptState_.receiptMarking = false;
}

// Pays whatever the earlier payments left. With a total of 500 and 300 already paid, the remaining
// 200 goes to paymentType; with nothing remaining no payment is sent.
void Quen50FiscalPrinter::payRemainder(int paymentType) {
  const ReceiptSums sums = doGetReceiptSums();
  // A correction receipt without items has no total of its own, so the sum kept in correctionSum
  // is used as both total and payment. Without a kept sum the total is set to 0 and nothing is
  // paid in this branch.
  if (isCorrectionReceiptOpened() && !receiptState_.correctionItemsAllowed && sums.total.isZero()) {
    if (receiptState_.correctionSum.kept) {
      doTotal(receiptState_.correctionSum.sum);
      doPayment(receiptState_.correctionSum.sum, paymentType);
    } else {
      doTotal(Utils::Number(0));
    }
  }
  // The sums were read before doTotal and are not read again, so this covers only what remained at
  // that moment.
  if (!sums.remaining.isZero()) doPayment(sums.remaining, paymentType);
}

// paidSums is keyed by payment type. With {0: 100, 1: 200} the drawer opens whatever setting 65
// says; with {1: 300} it opens only if setting 65 is off. An empty map also opens it.
void Quen50FiscalPrinter::openDrawerAfterReceipt() {
  if (!driverSettings_.readFlagSetting(kOpenDrawerOnCloseSetting)) return;
  const auto& paid = receiptState_.paidSums;
  bool open = paid.empty();
  if (!open) {
    const auto cash = paid.find(0);
    if (cash != paid.end() && !cash->second.isZero()) {
      open = true;
    } else {
      open = !driverSettings_.readFlagSetting(kDrawerOnlyWithCashSetting);
    }
  }
  if (open) doOpenDrawer(0);
}

// A nonzero cached type means the receipt still counts as open, and its marks must then be kept.
void Quen50FiscalPrinter::clearMarkingAfterClose() {
  if (receiptState_.receiptMarking && receiptState_.cachedReceiptType == 0) {
    ownMarkingTable().clear();
    receiptState_.receiptMarking = false;
  }
}

// Everything is checked before the close is sent. Once the try block is entered, an error does not
// by itself mean the receipt failed: the catch block asks the storage, and a stored receipt counts
// as closed even if its printing is still pending.
void Quen50FiscalPrinter::closeReceipt(const Utils::Properties& in, Utils::Properties&, const Utils::Properties& user) {
  bool finished = false;
  // If continuing the print completed a document, no open receipt is left to close, hence the
  // error below.
  const Status status = doContinuePrintIfNeeded(doGetStatusBytes(), &finished);
  if (finished || receiptTypeFromDocumentType(status.documentType) == 0) {
    throw Utils::Exception(LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT, L"");
  }
  if (receiptState_.receiptMarking && !checkMarkingValidationsReady()) {
    throw Utils::Exception(LIBPLIX_ERROR_CHEKING_MARK_IN_PROGRESS, L"");
  }
  // Items held back for merging have to reach the register before payRemainder reads the sums, or
  // the remainder would be too small.
  flushMergedItemsIfNeeded();
  const Utils::Property* typeParam = lastOf(in, LIBPLIX_PARAM_PAYMENT_TYPE);
  const uint32_t paymentType = typeParam == nullptr ? 0 : typeParam->asInteger();
  // Types 0 to 9 are accepted, 0 being the default. The value is unsigned, so a negative one
  // arrives as a huge number and is refused too.
  if (paymentType > 9) throw Utils::Exception(LIBPLIX_ERROR_INVALID_PAYMENT_TYPE, L"");
  // Both are captured now because the steps below overwrite the state they come from.
  const int closedType = receiptState_.cachedReceiptType;
  const bool wasCorrection = isCorrectionReceiptOpened();
  // Another document asked for while the receipt was open was refused by
  // the register, but took the record up: the record answers for this
  // receipt again.
  DocumentMemo& kept = documentMemo();
  if (kept.receiptOpen && kept.kind != DocumentKind::Receipt) kept.begin(DocumentKind::Receipt);
  try {
    cacheDocumentNumberAndKind();
    addTimeZoneToSalesNoticeIfNeeded();
    payRemainder(static_cast<int>(paymentType));
    if (!receiptState_.electronicPaymentDetails.empty()) {
      writeTagValue(1234, receiptState_.electronicPaymentDetails, true);
    }
    try {
      writeUserAttributes(user);
    } catch (const Utils::Exception& error) {
      throw Utils::Exception(error.code(), error.description());
    }
    const bool electronic = isElectronic(status, receiptState_.electronicReceipt);
    // Noted before the command goes out, so that a lost answer still leaves a trace of the close;
    // the catch block takes closeSent back only on a definite failure.
    kept.sendClose(DocumentKind::Receipt);
    doEndDocument(electronic, false, false, isNeedPostItems());
    writeLastFiscalDocumentToJournalIgnoreError(false);
    // Has to run before the next lines, which refresh the cached type and empty paidSums, as the
    // drawer decision reads paidSums.
    if (!wasCorrection && receiptState_.cachedReceiptType == closedType) openDrawerAfterReceipt();
    receiptState_.cachedReceiptType = receiptTypeFromDocumentType(doGetStatusBytes().documentType);
    receiptState_.correctionSum.clear();
    receiptState_.paidSums.clear();
    receiptState_.electronicPaymentDetails = Utils::CmdBuf();
    countReceiptInCache(electronic);
  } catch (const Utils::Exception& error) {
    // These two refusals are passed on at once, without asking the storage about the document.
    if (error.code() == LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT ||
        error.code() == LIBPLIX_ERROR_MINIPOS_MODE_FR_DISABLED)
      throw;
    try {
      // Returns normally only when the receipt is stored, and throws otherwise. Reaching the lines
      // after this block therefore means the close took effect.
      doCheckDocumentPrintResult(error);
    } catch (const Utils::Exception& failure) {
      // The register said how it stands: the receipt is not stored.
      if (!isLinkLoss(failure.code())) {
        kept.closeSent = false;
        kept.pending = true;
      }
      throw;
    }
    // The storage holds the receipt; only its printing is pending.
    writeLastFiscalDocumentToJournalIgnoreError(false);
    try {
      if (!wasCorrection) openDrawerAfterReceipt();
    } catch (const Utils::Exception&) {
      // The receipt is closed; the drawer does not change that.
    }
  }
  // Reached both by a clean close and by one whose receipt is stored but not fully printed.
  kept.receiptOpen = false;
  clearMarkingAfterClose();
}

void Quen50FiscalPrinter::countReceiptInCache(bool electronic) {
  const std::wstring file = driverSettings_.cacheFileName();
  if (file.empty()) return;
  if (electronic) {
    const Json::Value count = Utils::getCacheField(file, "electronicReceiptsCount");
    // A missing or non-integer entry counts as 0, so the first electronic receipt stores 1.
    const int current = count.isInt() ? count.asInt() : 0;
    Utils::setCacheField(file, "electronicReceiptsCount", current + 1);
  }
  // The mark is only ever set here; a later receipt without the emulator does not take it back.
  if (nonFiscalEmulator().isAvailable()) Utils::setCacheField(file, "nonFiscalModeIsUsed", true);
}

// Works from a freshly read status; nullptr is passed because nothing here depends on whether a
// document was finished.
void Quen50FiscalPrinter::continuePrint(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {
  doContinuePrintIfNeeded(doGetStatusBytes(), nullptr);
}

}  // namespace Plix10::FiscalPrinter::Quen
