// The non-fiscal document: the register's service document, opened and
// closed by the caller, who prints into it in between.
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/protocol5/documents/open_document.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

void Quen50FiscalPrinter::beginNonFiscalDocument(const Utils::Properties&, Utils::Properties&,
                                                 const Utils::Properties&) {
  doBeginDocument(DocumentType::kService, !hasPreDocumentItems(), std::nullopt, 0, 0);
}

void Quen50FiscalPrinter::endNonFiscalDocument(const Utils::Properties& in, Utils::Properties&,
                                               const Utils::Properties&) {
  const Utils::Property* footer = in.get(LIBPLIX_PARAM_PRINT_FOOTER);
  doEndDocument(false, footer ? footer->asBool() : true, false, isNeedPostItems());
}

}  // namespace Plix10::FiscalPrinter::Quen
