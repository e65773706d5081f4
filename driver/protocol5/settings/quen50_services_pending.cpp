// Device services whose commands are not carried out yet. Each answers
// error 11 with its final signature, so that the documents and queries that
// call them already behave as they will for a register without the
// service; each moves to its own file once it is built.
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
[[noreturn]] void notYet() { throw Utils::Exception(11, L""); }
}  // namespace

// Text printing and paper geometry.
void Quen50FiscalPrinter::doPrintText(const Receipt::ItemText&) { notYet(); }
void Quen50FiscalPrinter::doPrintText(const std::wstring&, int, bool) { notYet(); }
void Quen50FiscalPrinter::doPrintFormatText(const std::wstring&) { notYet(); }
int Quen50FiscalPrinter::getDefaultFont() { notYet(); }
Quen50FiscalPrinter::PaperInfo Quen50FiscalPrinter::getPaperInfo(int) { notYet(); }

// Cliché parts and the additional header and footer lines.
void Quen50FiscalPrinter::doPrintAdditionalCliche(const std::vector<std::wstring>&) { notYet(); }

// Cash drawer.
void Quen50FiscalPrinter::doOpenDrawer(int) { notYet(); }
bool Quen50FiscalPrinter::isDrawerOpened() { notYet(); }

// Pictures and barcodes.
void Quen50FiscalPrinter::doPrintPicture(const Receipt::ItemPicture&) { notYet(); }
void Quen50FiscalPrinter::doPrintBarcode(const Receipt::ItemBarcode&) { notYet(); }
int Quen50FiscalPrinter::doClichePicturesCount() { notYet(); }

// Device settings by number.
Utils::Properties Quen50FiscalPrinter::doReadSettingHigh(int) { notYet(); }

}  // namespace Plix10::FiscalPrinter::Quen
