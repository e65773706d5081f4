/*
 * Turns raw answers of the register into the values several queries share: shift state, receipt
 * sum, printer sensors, model code and firmware version. The functions are independent and keep no
 * state.
 */
#include "driver/protocol5/queries/status_fields.h"

#include "driver/capi/libplix10.h"
#include "driver/protocol5/queries/answer_fields.h"
#include "driver/protocol5/queries/output_list.h"
#include "driver/utils/conversions.h"
#include "driver/utils/exception.h"
#include "driver/utils/number.h"

namespace Plix10::FiscalPrinter::Quen {

using namespace StatusBits;

namespace {}  // namespace

int shiftStateOf(uint32_t flags) {
  // The expired bit counts only in an open shift: flags 0x08 alone give closed, 0x0C gives
  // expired.
  if ((flags & kShiftOpenFlag) == 0) return LIBPLIX_SS_CLOSED;
  return (flags & kShiftExpiredFlag) != 0 ? LIBPLIX_SS_EXPIRED : LIBPLIX_SS_OPENED;
}

double openReceiptSum(const Fields& answer, uint32_t availableOperations) {
  // Both numbers are demanded even when only the first will be used.
  requireFields(answer, 2);
  // While positions can still be added, the register's running total is
  // the second number.
  const size_t index = (availableOperations & kPositionAddingAvailable) != 0 ? 1 : 0;
  return Utils::Number::fromString(answer[index].asCString()).toDouble();
}

void appendPrinterState(Utils::Properties& out, uint64_t printerStatus) {
  // This bit reports missing paper, so it is inverted, unlike the two below.
  putBool(out, LIBPLIX_PARAM_RECEIPT_PAPER_PRESENT, (printerStatus & kNoPaper) == 0);
  putBool(out, LIBPLIX_PARAM_COVER_OPENED, (printerStatus & kCoverOpen) != 0);
  putBool(out, LIBPLIX_PARAM_PAPER_NEAR_END, (printerStatus & kPaperNearEnd) != 0);
}

int modelCodeOf(const std::vector<std::wstring>& versions) {
  if (versions.empty()) throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"");
  return Utils::StringUtils::fromWString<int>(versions[0]);
}

std::wstring firmwareVersionOf(const std::vector<std::wstring>& versions) {
  // The version is the third text, so three must be present.
  if (versions.size() < 3) throw Utils::Exception(LIBPLIX_ERROR_INCORRECT_DATA, L"");
  return versions[2];
}

}  // namespace Plix10::FiscalPrinter::Quen
