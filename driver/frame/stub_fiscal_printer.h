// Gives every device operation a defined answer: a concrete device derives
// from it and overrides only what its protocol carries out; the rest fails
// cleanly with error 11 ("not supported") instead of being absent.
#pragma once

#include "driver/frame/base_fiscal_printer.h"

namespace Plix10::FiscalPrinter {

class StubFiscalPrinter : public BaseFiscalPrinter {
 public:
  StubFiscalPrinter(void* handle, const Settings& settings) : BaseFiscalPrinter(handle, settings) {}

#define PLIX_DEVICE_OPERATION_STUB(name) \
  void name(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
#define PLIX_DEVICE_OPERATION_NOOP(name) PLIX_DEVICE_OPERATION_STUB(name)
#define PLIX_DEVICE_OPERATION_BASE(name)
#define PLIX_DEVICE_OPERATION_ABSTRACT(name)
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) PLIX_DEVICE_OPERATION_##stub(name)
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
#undef PLIX_DEVICE_OPERATION_BASE
#undef PLIX_DEVICE_OPERATION_STUB
#undef PLIX_DEVICE_OPERATION_ABSTRACT
#undef PLIX_DEVICE_OPERATION_NOOP
};

}  // namespace Plix10::FiscalPrinter
