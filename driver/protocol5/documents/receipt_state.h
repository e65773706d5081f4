// What the open receipt has told the device so far and later commands of
// the same receipt depend on.
#pragma once

namespace Plix10::FiscalPrinter::Quen {

struct ReceiptState {
  // An item with a marking code was registered: the sales notice still
  // needs its time zone.
  bool markedItems = false;
  // Tag 1011 as given when the receipt was opened; -1 when none was.
  int timeZone = -1;
  // The receipt type the register reports open (a LIBPLIX_RT_ value); 0
  // when none is. Text printed inside a receipt goes to the journal.
  int openReceiptType = 0;
};

}  // namespace Plix10::FiscalPrinter::Quen
