// Device services whose commands are not carried out yet. Each answers
// error 11 with its final signature, so that the documents and queries that
// call them already behave as they will for a register without the
// service; each moves to its own file once it is built.
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
[[noreturn]] void notYet() { throw Utils::Exception(11, L""); }
}  // namespace

// Pictures and barcodes.
void Quen50FiscalPrinter::doPrintPicture(const Receipt::ItemPicture&) { notYet(); }
void Quen50FiscalPrinter::doPrintBarcode(const Receipt::ItemBarcode&) { notYet(); }
int Quen50FiscalPrinter::doClichePicturesCount() { notYet(); }
void Quen50FiscalPrinter::deleteStoredPictures() { notYet(); }

}  // namespace Plix10::FiscalPrinter::Quen
