// The paper geometry that text, cliché lines, pictures and barcodes lay
// themselves out by: the printable line in dots ("P1"), each font's
// character width ("P2") and the default font ("P3"), asked once and kept
// until the cached attributes are reset.
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"

namespace Plix10::FiscalPrinter::Quen {

int Quen50FiscalPrinter::getDefaultFont() {
  Utils::Threading::ScopedMutex guard(queryMutex_);
  if (defaultFont_ >= 0) return defaultFont_;
  try {
    const Fields answer = queryFiscal('P', '3');
    requireFields(answer, 1);
    defaultFont_ = static_cast<int>(numberField(answer, 0));
  } catch (const Utils::Exception& error) {
    // A register without the question prints in font 0.
    if (error.code() != LIBPLIX_ERROR_NOT_SUPPORTED) throw;
    defaultFont_ = 0;
  }
  return defaultFont_;
}

int Quen50FiscalPrinter::doGetPixLineLength() {
  const Fields answer = queryFiscal('P', '1');
  requireFields(answer, 1);
  return static_cast<int>(numberField(answer, 0));
}

int Quen50FiscalPrinter::doGetFontWidth(int font) {
  const Fields answer = queryFiscal('P', '2', {Utils::CmdBuf::fromNumberString(static_cast<uint64_t>(font))});
  requireFields(answer, 1);
  return static_cast<int>(numberField(answer, 0));
}

Quen50FiscalPrinter::PaperInfo Quen50FiscalPrinter::getPaperInfo(int font) {
  Utils::Threading::ScopedMutex guard(queryMutex_);
  if (font < 0) font = getDefaultFont();
  auto found = paperInfo_.find(font);
  if (found != paperInfo_.end()) return found->second;
  PaperInfo info;
  info.lineWidth = doGetPixLineLength();
  info.fontWidth = doGetFontWidth(font);
  info.lineLength = info.fontWidth > 0 ? info.lineWidth / info.fontWidth : 0;
  paperInfo_[font] = info;
  return info;
}

void Quen50FiscalPrinter::learnDefaultPaperInfo() { getPaperInfo(-1); }

}  // namespace Plix10::FiscalPrinter::Quen
