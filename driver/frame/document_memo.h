// What the driver must still know about the last document of a handle when
// the device object that worked on it is gone. Closing and opening the
// connection makes a new device object; a caller that lost the link while
// a receipt was being closed does exactly that and then asks whether the
// receipt reached the fiscal storage. The handle keeps this record across
// the reopening, so that the answer is the storage's and not a guess.
#pragma once

#include <cstdint>
#include <string>

namespace Plix10::FiscalPrinter {

struct DocumentMemo {
  // The register the record is of; a register with another serial number
  // starts a new record.
  std::wstring serialNumber;
  // The storage's last document number before the current document.
  uint32_t documentNumber = 0;
  // A receipt began and none of its closing commands has gone out since:
  // the storage cannot hold it, whatever its count shows. The record takes
  // it up at the receipt's first command, before the storage is read for
  // it: until then the number above is the previous document's.
  bool receiptPending = false;
  // The receipt's closing command went out. Until the next document
  // begins, or the storage shows the receipt is not there, a failure of the
  // link may hide a stored receipt, and its error says so: also after a
  // close that succeeded, since a task that sold the receipt still reads its
  // result and may fail doing so.
  bool closeSent = false;
  // The driver opened a receipt that is neither closed nor cancelled yet.
  bool receiptOpen = false;
  // A lost link ended an operation while that receipt was open: nobody
  // could cancel it, so the next receipt on the handle does.
  bool receiptLeftOpen = false;

  // Another register, or none: nothing is known of its documents.
  void startFor(const std::wstring& serial) {
    *this = DocumentMemo();
    serialNumber = serial;
  }
  // A new receipt's first command: what the record knew of the previous
  // document no longer answers for this one.
  void beginReceipt() {
    receiptPending = true;
    closeSent = false;
  }
  // The receipt's closing command goes out.
  void sendClose() {
    receiptPending = false;
    closeSent = true;
  }
};

}  // namespace Plix10::FiscalPrinter
