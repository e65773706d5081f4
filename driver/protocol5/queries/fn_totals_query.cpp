// The storage's totals of one receipt operation, for the shift or since
// the storage began, and the corrections among them.
#include <iterator>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/fn_query_data.h"

namespace Plix10::FiscalPrinter::Quen {

using namespace FnAnswer;

namespace {

constexpr uint8_t kFnTotals = 0x38;
constexpr int kMoneyWidth = 6;

// The storage's operation code of a receipt type; 0 for none.
uint8_t operationOf(uint32_t receiptType) {
  switch (receiptType) {
    case LIBPLIX_RT_SELL:
      return 1;
    case LIBPLIX_RT_SELL_RETURN:
      return 2;
    case LIBPLIX_RT_BUY:
      return 3;
    case LIBPLIX_RT_BUY_RETURN:
      return 4;
    default:
      return 0;
  }
}

// The sums of the block after the receipt count, six bytes each.
constexpr int kSumIds[] = {
    LIBPLIX_PARAM_RECEIPTS_SUM,         LIBPLIX_PARAM_PAYMENTS_SUM_CASH,   LIBPLIX_PARAM_PAYMENTS_SUM_ELECTRONICALLY,
    LIBPLIX_PARAM_PAYMENTS_SUM_PREPAID, LIBPLIX_PARAM_PAYMENTS_SUM_CREDIT, LIBPLIX_PARAM_PAYMENTS_SUM_OTHER,
    LIBPLIX_PARAM_TAXES_SUM_VAT20,      LIBPLIX_PARAM_TAXES_SUM_VAT10,     LIBPLIX_PARAM_TAXES_SUM_VAT0,
    LIBPLIX_PARAM_TAXES_SUM_NO,         LIBPLIX_PARAM_TAXES_SUM_VAT120,    LIBPLIX_PARAM_TAXES_SUM_VAT110,
};
constexpr int kFirstSum = 4;
constexpr int kCorrectionsCount = kFirstSum + kMoneyWidth * static_cast<int>(std::size(kSumIds));  // 76

}  // namespace

void fnTotals(Quen50FiscalPrinter& device, const FnQueryInputs& inputs, Output& out) {
  const uint32_t receiptType = inputs.require(LIBPLIX_PARAM_RECEIPT_TYPE).asInteger();
  const uint32_t countersType = inputs.require(LIBPLIX_PARAM_FN_COUNTERS_TYPE).asInteger();
  const uint8_t operation = operationOf(receiptType);
  if (operation == 0) throw Utils::Exception(LIBPLIX_ERROR_INVALID_RECEIPT_TYPE, L"");

  const Utils::CmdBuf block = device.runFNCommand(
      kFnTotals, Utils::CmdBuf(std::vector<uint8_t>{static_cast<uint8_t>(countersType), operation}));
  out.integer(LIBPLIX_PARAM_RECEIPTS_COUNT, u32At(block, 0));
  int offset = kFirstSum;
  for (int id : kSumIds) {
    out.money(id, moneyAt(block, offset, kMoneyWidth));
    offset += kMoneyWidth;
  }
  out.integer(LIBPLIX_PARAM_CORRECTIONS_COUNT, u32At(block, kCorrectionsCount));
  out.money(LIBPLIX_PARAM_CORRECTIONS_SUM, moneyAt(block, kCorrectionsCount + 4, kMoneyWidth));
}

}  // namespace Plix10::FiscalPrinter::Quen
