// What the open receipt has told the device so far and later commands of
// the same receipt depend on, and what the document steps remember between
// the commands of one document.
#pragma once

#include <cstdint>
#include <map>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/number.h"

namespace Plix10::FiscalPrinter::Quen {

// A correction receipt whose register cannot take items keeps their sums
// here; the second sum has a flag of its own.
struct KeptCorrectionSum {
  bool kept = false;
  Utils::Number sum;
  bool secondKept = false;
  Utils::Number secondSum;

  void clear() {
    kept = false;
    secondKept = false;
  }
};

struct ReceiptState {
  // An item with a marking code was registered: the sales notice still
  // needs its time zone.
  bool markedItems = false;
  // Tag 1011 as given when the receipt was opened; -1 when none was.
  int timeZone = -1;
  // The receipt type (a LIBPLIX_RT_ value) of the document the register has
  // open, as the last status read showed it; 0 when none is open. Text
  // printed inside a receipt goes to the journal.
  int cachedReceiptType = 0;
  // The receipt was opened as electronic: asked when the register's status
  // carries no fifth field.
  bool electronicReceipt = false;
  // The receipt's items are held back to be merged.
  bool mergePositions = false;
  // Whether the open correction receipt accepts items; a new device object
  // assumes it does.
  bool correctionItemsAllowed = true;
  KeptCorrectionSum correctionSum;
  // An item with a marking code is in the receipt: closing it checks the
  // codes.
  bool receiptMarking = false;
  // Paid so far, by payment type.
  std::map<int, Utils::Number> paidSums;
  // Tag 1234 as the payments collected it, written when the receipt closes.
  Utils::CmdBuf electronicPaymentDetails;
};

}  // namespace Plix10::FiscalPrinter::Quen
