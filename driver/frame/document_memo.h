// What the driver must still know about the last document of a handle when
// the device object that worked on it is gone. Closing and opening the
// connection makes a new device object; a caller that lost the link while
// a document was being made does exactly that and then asks whether the
// document reached the fiscal storage. The handle keeps this record across
// the reopening, so that the answer is the storage's and not a guess.
#pragma once

#include <cstdint>
#include <string>

namespace Plix10::FiscalPrinter {

// The documents a till makes, as far as the answer about them differs.
enum class DocumentKind : uint8_t {
  None,          // the handle has made no document it knows of
  Receipt,       // every receipt type, the corrections too
  ShiftOpening,  // the storage holds these four
  ShiftClosing,
  FiscalReport,  // the report of the state of settlements
  XReport,       // printed, never stored
  CashIn,        // the register counts these two; the storage does not
  CashOut,
  Other,  // known only by the storage's count read for it
};

struct DocumentMemo {
  // The register the record is of; a register with another serial number
  // starts a new record.
  std::wstring serialNumber;
  // The document the record answers for.
  DocumentKind kind = DocumentKind::None;
  // The storage's last document number before the current document.
  uint32_t documentNumber = 0;
  // For a cash document: the register's count of cash ins (or outs) before
  // it, once read.
  uint32_t cashCount = 0;
  bool cashCountKnown = false;
  // The document began and none of its closing commands has gone out
  // since: the storage cannot hold it, whatever its count shows. The record
  // takes it up before the operation's first command, so until the count is
  // read for this document the number above is the previous document's.
  bool pending = false;
  // The operation ended the document without an error and without a count
  // of its own to tell it by: an interrupted document it finished, or a
  // report the storage never holds.
  bool finished = false;
  // A receipt's closing command went out. Until the next document begins,
  // or the storage shows the receipt is not there, a failure of the link
  // may hide a stored receipt, and its error says so: also after a close
  // that succeeded, since a task that sold the receipt still reads its
  // result and may fail doing so. Other documents never set it.
  bool closeSent = false;
  // The driver opened a receipt that is neither closed nor cancelled yet.
  bool receiptOpen = false;
  // A lost link ended an operation while that receipt was open: nobody
  // could cancel it, so the next receipt on the handle does.
  bool receiptLeftOpen = false;
  // The driver opened a service document (a cash document or an X report)
  // that it has neither closed nor cancelled since.
  bool serviceOpen = false;
  // Its script answered and its close went out: the register holds all of
  // it. Without this, what the register holds is unknown (a cash document
  // without its sum, or with a sum the driver never heard of).
  bool serviceFilled = false;
  // A lost link ended an operation while that service document was open,
  // and the register could not be asked since: it may still hold the
  // document, which the handle closes (filled) or cancels once the link is
  // back.
  bool serviceLeftOpen = false;

  // Another register, or none: nothing is known of its documents.
  void startFor(const std::wstring& serial) {
    *this = DocumentMemo();
    serialNumber = serial;
  }
  // A new document's first command: what the record knew of the previous
  // document no longer answers for this one.
  void begin(DocumentKind document) {
    kind = document;
    pending = true;
    finished = false;
    closeSent = false;
    cashCountKnown = false;
    serviceOpen = serviceFilled = serviceLeftOpen = false;
  }
  // The document is a cash document or an X report that has not begun:
  // the service document opened now is that one, not a non-fiscal document
  // of the caller's (nor a report another part prints that way).
  bool awaitsServiceDocument() const {
    return pending && !serviceOpen &&
           (kind == DocumentKind::XReport || kind == DocumentKind::CashIn || kind == DocumentKind::CashOut);
  }
  // The closing command of a document of this kind goes out; a shift
  // opening on the way to a receipt does not close the receipt.
  void sendClose(DocumentKind document) {
    if (kind != document) return;
    pending = false;
    closeSent = document == DocumentKind::Receipt;
  }
  // The operation finished a document of this kind.
  void finish(DocumentKind document) {
    if (kind != document) return;
    pending = false;
    finished = true;
  }
};

}  // namespace Plix10::FiscalPrinter
