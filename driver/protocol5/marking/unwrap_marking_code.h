// Scanners and till applications hand over marking codes with further GS1
// elements behind the code proper: a count of items (37), the parts of an
// industry attribute (95 to 99) or a whole replacement of the code (02).
// unwrapMarkingCode takes them out, so that the code checked and the code
// sold are the same bytes.
#pragma once

#include "driver/frame/marking_table.h"

namespace Plix10::FiscalPrinter::Quen {

// Rewrites the record's code, bundle count and industry attribute. Raises
// nothing: elements it cannot use are logged and end the unwrapping.
void unwrapMarkingCode(MarkingCode& record);

}  // namespace Plix10::FiscalPrinter::Quen
