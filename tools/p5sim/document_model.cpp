/*
 * Moves the register through the life of a document: an opening command checks the state and sets
 * it up, a closing one stores it, moves the shift and records what was printed, and a cancel drops
 * it. answerDocuments() maps command codes to these steps. Storing and finishing are separate
 * because a close can stop between them when the paper runs out; storedWhileOpen and
 * closedWhileOpen carry the document over to the next close. One-shot switches in the document
 * state make a close lose its document, run out of paper or stay silent.
 */
#include "tools/p5sim/document_model.h"

#include <string>

#include "tools/p5sim/register_model.h"
#include "tools/p5sim/registration_report.h"

namespace P5Sim {

namespace {

namespace Code {
constexpr uint16_t kPaperOut = 0x3231;
constexpr uint16_t kCauseInStatus = 0x6131;
constexpr uint16_t kDeniedInOpenDocument = 0x6133;
constexpr uint16_t kDeniedInClosedDocument = 0x6134;
constexpr uint16_t kDeniedInClosedShift = 0x6136;
}  // namespace Code

namespace Operations {
constexpr uint32_t kClose = 0x01;
constexpr uint32_t kCancel = 0x02;
// Contains the close and cancel bits (0x3F & 0x02 is 0x02), so an open receipt passes the cancel
// check of "a1".
constexpr uint32_t kReceipt = 0x3F;
}  // namespace Operations

// The device document types the opening commands name.
constexpr uint32_t kShiftOpening = 5;
constexpr uint32_t kShiftClosing = 6;
constexpr uint32_t kRegistration = 7;
constexpr uint32_t kArchiveClosing = 8;
constexpr uint32_t kExchangeStatus = 11;
constexpr uint32_t kService = 20;

// The storage's format types of the registration reports.
constexpr uint8_t kRegistrationReport = 1;
constexpr uint8_t kReregistrationReport = 11;

bool isReceipt(uint32_t type) { return (type >= 1 && type <= 4) || (type >= 12 && type <= 15); }

// The storage's format type of a closed document; 0: not stored.
uint8_t storageTypeOf(uint32_t deviceType, int registrationKind) {
  if (isReceipt(deviceType)) return deviceType >= 12 ? 31 : 3;
  switch (deviceType) {
    case kShiftOpening:
      return 2;
    case kShiftClosing:
      return 5;
    case kRegistration:
    case 16:
      return registrationKind == 0 ? kRegistrationReport : kReregistrationReport;
    case kArchiveClosing:
      return 6;
    case kExchangeStatus:
      return 21;
    default:
      return 0;
  }
}

// interruptOpenReport() ORs a flag into the same status word, so the type is read from the low
// byte alone.
uint32_t openType(const RegisterState& state) { return state.status.documentType & 0xFF; }

// A report prints from its opening command on; a receipt or a service
// document is filled in until its closing command.
bool isReport(uint32_t type) { return type != kService && !isReceipt(type); }

// Does not check whether opening is allowed: openCommand() does so before the call, while
// leaveInterruptedDocument() sets the state unconditionally.
void open(RegisterState& state, uint32_t type, int flags) {
  state.status.documentType = type;
  state.status.availableOperations =
      isReceipt(type) ? Operations::kReceipt : (Operations::kClose | Operations::kCancel);
  if (state.status.extra) state.status.extra = static_cast<uint32_t>(flags & 1);
  state.documents.openFlags = flags;
  if (isReceipt(type)) beginReceipt(state);
  beginServiceDocument(state);
  // Leftovers of an earlier document would make the next close skip storing this one.
  state.documents.storedWhileOpen = false;
  state.documents.closedWhileOpen.reset();
}

PrintedDocument store(RegisterState& state, uint32_t deviceType) {
  PrintedDocument printed;
  printed.deviceType = deviceType;
  printed.shift = state.fiscalStorage.shift.number;
  if (deviceType == kService) printed.xReport = closeServiceDocument(state);
  const uint8_t storageType = storageTypeOf(deviceType, state.documents.registrationKind);
  // A type without a storage format gets no number or fiscal sign; a service document still
  // carries its X report.
  if (storageType == 0) return printed;
  FnDocument document;
  document.type = storageType;
  document.shiftNumber = state.fiscalStorage.shift.number;
  if (isReceipt(deviceType)) {
    // The document is completed before storeDocument() takes it, and the printed copy is made
    // after closeReceipt() has run.
    closeReceipt(state, document, deviceType);
    printed.items = state.receipts.items;
    printed.total = state.receipts.total;
    printed.payments = state.receipts.payments;
  }
  const FnDocument& stored = state.fiscalStorage.storeDocument(document);
  if (storageType == kRegistrationReport || storageType == kReregistrationReport)
    closeRegistrationReport(state, state.fiscalStorage.documents.back());
  printed.number = stored.number;
  printed.fiscalSign = stored.fiscalSign;
  return printed;
}

// The storage and the status word each hold an open flag, and both change together. Opening after
// shift 4 gives shift 5 with receipt number 0; closing keeps the number, so the next opening
// counts on from it.
void moveShift(RegisterState& state, uint32_t deviceType) {
  if (deviceType == kShiftOpening) {
    ++state.fiscalStorage.shift.number;
    state.fiscalStorage.shift.open = true;
    state.fiscalStorage.shift.receiptNumber = 0;
    state.fiscalStorage.counters.shift = state.fiscalStorage.shift.number;
    state.fiscalStorage.counters.types = {};
    state.status.shiftOpen = true;
  }
  if (deviceType == kShiftClosing) {
    state.fiscalStorage.shift.open = false;
    state.status.shiftOpen = false;
  }
}

void finish(RegisterState& state, const PrintedDocument& printed) {
  state.status.documentType = 0;
  state.status.availableOperations = 0;
  if (state.status.extra) state.status.extra = 0;
  state.documents.storedWhileOpen = false;
  state.documents.closedWhileOpen.reset();
  state.documents.printed.push_back(printed);
  // Called last, so the callback finds the document closed and already in the printed list.
  if (state.documents.onPrinted) state.documents.onPrinted(printed);
}

// Runs in a fixed order: refusals that change nothing, the lost document, storing, paper out, and
// finishing. Only finish() adds to the printed list.
Reply closeDocument(RegisterState& state, const Command& command, uint32_t expectedType) {
  DocumentModel& model = state.documents;
  const uint32_t type = openType(state);
  if (type == 0) return Reply::refused(Code::kDeniedInClosedDocument);
  if (command.fields.empty()) return Reply::refused(ResultCode::kInvalidFormat);
  // Expected type 0 comes from "b2" and takes receipts and service documents. The other closing
  // commands need their own type, except that "d2" also closes type 16.
  const bool matches = expectedType == 0 ? (isReceipt(type) || type == kService)
                                         : (type == expectedType || (expectedType == kRegistration && type == 16));
  if (!matches) return Reply::refused(Code::kDeniedInOpenDocument);
  // A receipt that cannot close is refused before anything happens to it.
  if (isReceipt(type) && !model.storedWhileOpen) {
    if (const auto refusal = closeRefusal(state, type)) return Reply::refused(*refusal);
  }
  // Success is reported although this call stores nothing, moves no shift and prints nothing.
  if (model.closeLosesDocument) {
    model.closeLosesDocument = false;
    beginServiceDocument(state);
    state.status.documentType = 0;
    state.status.availableOperations = 0;
    return Reply::ok();
  }
  PrintedDocument printed;
  // Storing and moving the shift happen once per document. Repeating them on a second close would
  // store the document twice, and for a shift opening raise the shift number by two.
  if (!model.storedWhileOpen) {
    printed = store(state, type);
    moveShift(state, type);
    // The opening report prints the shift it opened.
    if (type == kShiftOpening) printed.shift = state.fiscalStorage.shift.number;
  } else if (model.closedWhileOpen) {
    // An earlier close ran out of paper and left this copy, so the retry prints the same number
    // and sign.
    printed = *model.closedWhileOpen;
  } else {
    // leaveInterruptedDocument() stores without keeping a printed copy, so the number is taken
    // from the last stored document.
    printed.deviceType = type;
    printed.number = state.fiscalStorage.status.lastDocumentNumber;
    printed.shift = state.fiscalStorage.shift.number;
  }
  // The first close stores the document, refuses with kPaperOut and leaves it open; the next close
  // finds storedWhileOpen set and only finishes it.
  if (model.paperOutOnClose) {
    model.paperOutOnClose = false;
    model.storedWhileOpen = true;
    model.closedWhileOpen = printed;
    // Only the closing (printing) is left to do.
    state.status.availableOperations = Operations::kClose;
    state.status.fatal = 0;
    return Reply::refused(Code::kPaperOut);
  }
  finish(state, printed);
  return Reply::ok();
}

Reply close(RegisterState& state, const Command& command, uint32_t expectedType) {
  Reply reply = closeDocument(state, command, expectedType);
  // A refusal is answered as usual and leaves the switch set for a later close. On success the
  // work is already done; only the answer is marked silent.
  if (state.documents.silentOnClose && reply.code == ResultCode::kSuccess) {
    state.documents.silentOnClose = false;
    reply.silent = true;
  }
  return reply;
}

std::optional<Reply> openCommand(RegisterState& state, const Command& command, uint32_t type, size_t flagsField) {
  if (openType(state) != 0) return Reply::refused(Code::kDeniedInOpenDocument);
  const auto flags = command.number(flagsField);
  if (!flags) return Reply::refused(ResultCode::kInvalidFormat);
  // Checked after the flags, so a receipt with bad flags in a closed shift gets the format error,
  // not the shift one.
  const bool needsOpenShift = isReceipt(type) || type == kShiftClosing;
  if (needsOpenShift && !state.status.shiftOpen) return Reply::refused(Code::kDeniedInClosedShift);
  if (type == kShiftOpening && state.status.shiftOpen) return Reply::refused(Code::kDeniedInOpenDocument);
  open(state, type, *flags);
  return Reply::ok();
}

bool isSingleReport(const std::string& code) {
  for (const char* report : {"e3", "e4", "e5", "e6", "ra", "rb", "rc", "C4"}) {
    if (code == report) return true;
  }
  return false;
}

}  // namespace

void leaveInterruptedDocument(RegisterState& state, uint32_t deviceType, bool electronic) {
  open(state, deviceType, electronic ? 1 : 0);
  // Has to follow open(), which grants operations. Without the cancel bit "a1" is refused, so the
  // host has to close the document.
  state.status.availableOperations = 0;
  // Kind 0 is enough for this test, since a registration has a storage type whatever its kind.
  if (storageTypeOf(deviceType, 0) != 0) {
    store(state, deviceType);
    moveShift(state, deviceType);
  }
  state.documents.storedWhileOpen = true;
}

void interruptOpenReport(RegisterState& state) {
  if (openType(state) == 0 || !isReport(openType(state))) return;
  state.status.documentType |= kDocumentInterrupted;
  // Dropping the cancel bit makes "a1" answer kCauseInStatus, as the interrupted flag is now set.
  state.status.availableOperations = Operations::kClose;
}

std::optional<Reply> answerDocuments(RegisterState& state, const Command& command) {
  const std::string& code = command.code;
  if (code == "b1") {
    // A document type the register does not know is refused.
    const auto type = command.number(0);
    if (command.fields.size() < 3 || !type || *type == 0) return Reply::refused(ResultCode::kInvalidFormat);
    return openCommand(state, command, static_cast<uint32_t>(*type), 1);
  }
  if (code == "c1") return openCommand(state, command, kShiftOpening, 0);
  if (code == "cA") return openCommand(state, command, kShiftClosing, 0);
  if (code == "e1") return openCommand(state, command, kExchangeStatus, 0);
  if (code == "dA") return openCommand(state, command, kArchiveClosing, 0);
  if (code == "d1") {
    // Read before opening, so a missing kind is refused while the state is still untouched.
    const auto kind = command.number(1);
    if (!kind) return Reply::refused(ResultCode::kInvalidFormat);
    auto reply = openCommand(state, command, kRegistration, 0);
    // A refused opening must not change the kind, because store() uses it to choose the format of
    // a registration that may still be open.
    if (reply && reply->code == ResultCode::kSuccess) {
      state.documents.registrationKind = *kind;
      beginRegistrationReport(state, command);
    }
    return reply;
  }
  if (code == "b2") return close(state, command, 0);
  if (code == "c2") return close(state, command, kShiftOpening);
  if (code == "cB") return close(state, command, kShiftClosing);
  if (code == "d2") return close(state, command, kRegistration);
  if (code == "dB") return close(state, command, kArchiveClosing);
  if (code == "e2") return close(state, command, kExchangeStatus);
  if (code == "a1") {
    if (openType(state) == 0) return Reply::refused(Code::kDeniedInClosedDocument);
    if ((state.status.availableOperations & Operations::kCancel) == 0) {
      // An interrupted document: the host reads the cause from the status
      // word.
      if ((state.status.documentType & kDocumentInterrupted) != 0) return Reply::refused(Code::kCauseInStatus);
      return Reply::refused(Code::kDeniedInOpenDocument);
    }
    // Cancelling does not go through store() or finish(), so the document gets no number and no
    // entry in the printed list.
    if (isReceipt(openType(state))) beginReceipt(state);
    beginServiceDocument(state);
    state.status.documentType = 0;
    state.status.availableOperations = 0;
    if (state.status.extra) state.status.extra = 0;
    return Reply::ok();
  }
  if (isSingleReport(code)) {
    if (openType(state) != 0) return Reply::refused(Code::kDeniedInOpenDocument);
    // Single reports have no open phase: the command itself is kept, apart from the printed
    // documents.
    state.documents.reports.push_back(command);
    return Reply::ok();
  }
  // The journal image is asked first, and the reprint model gets whatever it leaves unanswered.
  if (auto reply = answerJournalImage(state.documents.journalImage, state.fiscalStorage, command)) return reply;
  return answerReprint(state.documents.reprint, command);
}

}  // namespace P5Sim
