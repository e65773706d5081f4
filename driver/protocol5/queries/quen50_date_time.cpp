// The register's clock ("A1"): day, month, year, hour, minute and second as
// two digits each.
#include <string>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/documents/tag_encoding.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {}  // namespace

int32_t Quen50FiscalPrinter::doGetDateTime(bool tolerateClockFault) {
  try {
    const Fields answer = queryFiscal('A', '1');
    requireFields(answer, 1);
    const std::string text(answer[0].begin(), answer[0].end());
    return static_cast<int32_t>(convertDateTimeToUnix(text, false));
  } catch (const Utils::Exception& error) {
    if (tolerateClockFault && error.code() == LIBPLIX_ERROR_RTC_FAULT) return 0;
    throw;
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
