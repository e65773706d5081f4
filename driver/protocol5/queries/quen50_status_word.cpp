// The register's status word ("01") and what the assistant link learns
// from it.
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/queries/receipt_type.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr uint32_t kFlagFiscal = 0x02;
constexpr uint32_t kFlagShiftOpen = 0x04;
constexpr uint32_t kFlagFnNotFiscal = 0x20;
constexpr uint32_t kFlagNoFn = 0x40;
constexpr size_t kStatusFields = 4;
}  // namespace

Quen50FiscalPrinter::Status Quen50FiscalPrinter::doGetStatusBytes() {
  const Fields answer = queryFiscal('0', '1');
  requireFields(answer, kStatusFields);
  Status status;
  status.fatalStatus = numberField(answer, 0);
  status.flags = numberField(answer, 1);
  status.documentType = numberField(answer, 2);
  status.availableOperations = numberField(answer, 3);
  // Newer firmware adds a fifth field; whatever follows it is not ours.
  if (answer.size() > kStatusFields) {
    status.hasExtra = true;
    status.extra = numberField(answer, kStatusFields);
  }
  AssistantCache& cache = assistantCache();
  cache.setReceiptOpened(receiptTypeFromDocumentType(status.documentType) != 0);
  cache.setSessionOpened((status.flags & kFlagShiftOpen) != 0);
  cache.setFatalFlags(status.fatalStatus);
  cache.setFiscal((status.flags & kFlagFiscal) != 0);
  cache.setFnFiscal((status.flags & (kFlagFnNotFiscal | kFlagNoFn)) == 0);
  return status;
}

void Quen50FiscalPrinter::getStateForAssistant(bool& shiftOpened, bool& documentOpened) {
  const Status status = doGetStatusBytes();
  shiftOpened = (status.flags & kFlagShiftOpen) != 0;
  documentOpened = receiptTypeFromDocumentType(status.documentType) != 0;
}

}  // namespace Plix10::FiscalPrinter::Quen
