// What the device answers without asking the register: the capabilities of
// the protocol-5 family, and the mark that the caller reads receipt sizes.
#include "driver/capi/libplix10.h"
#include "driver/params/json_cache.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/output_list.h"

namespace Plix10::FiscalPrinter::Quen {

void Quen50FiscalPrinter::readModelFlags(const Utils::Properties&, Utils::Properties& out, const Utils::Properties&) {
  putBool(out, LIBPLIX_PARAM_CAP_54FZ, true);
  putBool(out, LIBPLIX_PARAM_CAP_MANUAL_CLICHE_CONTROL, true);
  putInteger(out, LIBPLIX_PARAM_CAP_PAYMENTS_COUNT, 10);
  putBool(out, LIBPLIX_PARAM_NEW_PLATFORM, true);
  putBool(out, LIBPLIX_PARAM_CAP_DISABLE_PRINT_REPORTS, true);
  putInteger(out, LIBPLIX_PARAM_DEVICE_PLATFORM_VERSION, 50);
}

// The monitoring settings read the mark back: a caller that asks for
// receipt sizes wants the register to keep computing them.
void Quen50FiscalPrinter::readOutputPropertyEvent(int id) {
  if (id != LIBPLIX_PARAM_RECEIPT_SIZE && id != LIBPLIX_PARAM_RECEIPT_PERCENTAGE_SIZE) return;
  const std::wstring fileName = driverSettings_.cacheFileName();
  // Without a serial number there is no file of this register to mark.
  if (fileName.empty()) return;
  Utils::setCacheField(fileName, "receiptSizeIsUsed", Json::Value(true));
}

}  // namespace Plix10::FiscalPrinter::Quen
