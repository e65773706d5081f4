// Readers of the printer mechanism ("02"), the document counters ("11")
// and the shift counters per receipt type ("14").
#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

// The register's counter group of a receipt type; null for a type without one.
const char* counterGroup(int receiptType) {
  switch (receiptType) {
    case LIBPLIX_RT_CLOSED:
      return "8";
    case LIBPLIX_RT_SELL:
      return "1";
    case LIBPLIX_RT_SELL_RETURN:
      return "2";
    case LIBPLIX_RT_BUY:
      return "3";
    case LIBPLIX_RT_BUY_RETURN:
      return "4";
    case LIBPLIX_RT_SELL_CORRECTION:
      return "9";
    case LIBPLIX_RT_SELL_RETURN_CORRECTION:
      return "10";
    case LIBPLIX_RT_BUY_CORRECTION:
      return "11";
    case LIBPLIX_RT_BUY_RETURN_CORRECTION:
      return "12";
    default:
      return nullptr;
  }
}
}  // namespace

uint64_t Quen50FiscalPrinter::doGetPrinterStatus() {
  const Fields answer = queryFiscal('0', '2');
  uint64_t status = numberField(answer, 0);
  // Older firmware answers the low half alone.
  if (answer.size() > 1) status |= static_cast<uint64_t>(numberField(answer, 1)) << 32;
  return status;
}

void Quen50FiscalPrinter::doGetCounters(uint32_t* shiftNumber, uint32_t* documentNumber, uint32_t* receiptNumber) {
  const Fields answer = queryFiscal('1', '1');
  requireFields(answer, 3);
  if (shiftNumber) *shiftNumber = numberField(answer, 0);
  if (documentNumber) *documentNumber = numberField(answer, 1);
  if (receiptNumber) *receiptNumber = numberField(answer, 2);
}

Fields Quen50FiscalPrinter::getShiftCounters(int receiptType) {
  const char* group = counterGroup(receiptType);
  if (group == nullptr) throw Utils::Exception(LIBPLIX_ERROR_INVALID_RECEIPT_TYPE, L"");
  return queryFiscal('1', '4', {Utils::CmdBuf::fromString(group)});
}

}  // namespace Plix10::FiscalPrinter::Quen
