#include "driver/frame/stub_fiscal_printer.h"

#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {

namespace {
// Error 11 with no text of its own: the handle reports the code's default
// text, "Не поддерживается в данной версии".
[[noreturn]] void notSupported() { throw Utils::Exception(11, L""); }
}  // namespace

#define PLIX_DEVICE_OPERATION_STUB(name)                                                                 \
  void StubFiscalPrinter::name(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) { \
    notSupported();                                                                                      \
  }
// Nothing to continue on a device that prints nothing.
#define PLIX_DEVICE_OPERATION_NOOP(name) \
  void StubFiscalPrinter::name(const Utils::Properties&, Utils::Properties&, const Utils::Properties&) {}
#define PLIX_DEVICE_OPERATION_BASE(name)
#define PLIX_DEVICE_OPERATION_ABSTRACT(name)
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) PLIX_DEVICE_OPERATION_##stub(name)
#include "driver/frame/device_operations.inc"

}  // namespace Plix10::FiscalPrinter
