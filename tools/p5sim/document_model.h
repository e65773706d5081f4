// The register's documents: opening and closing commands move the status
// word's document type, available operations and fifth field as the
// register moves them; closing a fiscal document stores it in the fiscal
// storage; shift documents open and close the shift. The fault modes leave
// a document as a failed printer or a lost link leaves it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/fiscal_storage.h"
#include "tools/p5sim/journal_image.h"
#include "tools/p5sim/receipt_model.h"

namespace P5Sim {

struct RegisterState;

// What the register printed for one closed document.
struct PrintedDocument {
  uint32_t deviceType = 0;  // the type "b1" and the status word name
  uint32_t number = 0;      // 0: a service document, not in the storage
  uint16_t shift = 0;
  uint32_t fiscalSign = 0;
  // A receipt: its items, total (kopecks) and payments by type.
  std::vector<ReceiptItem> items;
  uint64_t total = 0;
  std::map<int, uint64_t> payments;
  // A service document: it held the X report.
  bool xReport = false;
};

struct DocumentModel {
  // Fault modes, each for the next closing command.
  // The printer runs out of paper: the storage closes the document, the
  // register still shows it, cancelling is no longer available.
  bool paperOutOnClose = false;
  // The register drops the document without storing it (its answer is the
  // link's to lose): the storage's count does not move.
  bool closeLosesDocument = false;
  // The register closes and stores the document but its answer never
  // leaves it: the driver has to learn from the register what happened.
  bool silentOnClose = false;

  // The open document: its opening flags and whether the storage already
  // holds it (closed there, printing interrupted).
  int openFlags = 0;
  bool storedWhileOpen = false;
  // What the register closed while the printing was cut, printed as it was
  // once the printing goes on (an X report stays an X report).
  std::optional<PrintedDocument> closedWhileOpen;
  // The open "d1"'s operation: 0 registration, else re-registration.
  int registrationKind = 0;

  // Single-command reports ("e3" to "e6", "ra", "rb", "rc", "C4") as run.
  std::vector<Command> reports;
  std::vector<PrintedDocument> printed;
  // Told of every printed document (the program writes it to stderr).
  std::function<void(const PrintedDocument&)> onPrinted;

  JournalImageSource journalImage;
  ReprintSink reprint;
};

// Leaves a document of the device type open and interrupted, as a register
// that lost paper or power while printing it: the storage holds it when it
// is fiscal, and nothing but its closing command is available.
void leaveInterruptedDocument(RegisterState& state, uint32_t deviceType, bool electronic);

// The host went away (a new connection came) while a report was printing:
// the report stays interrupted (bit 8 of the document type), and only its
// closing command ends it. A receipt or a service document being filled in
// waits as it was, still cancellable.
void interruptOpenReport(RegisterState& state);

std::optional<Reply> answerDocuments(RegisterState& state, const Command& command);

}  // namespace P5Sim
