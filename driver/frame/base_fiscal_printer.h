// The common base of every device implementation: ties the device object to
// the handle that owns it and carries the operations that need no device
// protocol (tasks, scripts, tax and TLV forming, tag information, firmware
// container versions, the settings mapping) and the certification test.
#pragma once

#include <cstdint>
#include <string>

#include "driver/frame/fiscal_printer.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/number.h"

namespace Plix10::Utils {
class Property;
}

namespace Plix10::FiscalPrinter {

class BaseFiscalPrinter : public FiscalPrinter {
 public:
  BaseFiscalPrinter(void* handle, const Settings& settings);

#define PLIX_DEVICE_OPERATION_BASE(name) \
  void name(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
#define PLIX_DEVICE_OPERATION_STUB(name)
#define PLIX_DEVICE_OPERATION_ABSTRACT(name)
#define PLIX_DEVICE_OPERATION_NOOP(name)
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) PLIX_DEVICE_OPERATION_##stub(name)
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
#undef PLIX_DEVICE_OPERATION_BASE
#undef PLIX_DEVICE_OPERATION_STUB
#undef PLIX_DEVICE_OPERATION_ABSTRACT
#undef PLIX_DEVICE_OPERATION_NOOP

  // Asks the handle every time; the answer is the same for the whole process.
  bool isCertification() override;

  // The tax that a sum (tax included) contains at a libplix_tax_type; the
  // same arithmetic as utilCalcTax. Never fails.
  Utils::Number calculateTaxSum(int taxType, const Utils::Number& sum) const;

  // True exactly for the setting-value parameter (65651).
  static bool findSettingValuePredicate(const Utils::Property* property);
  // "%d.%d.%d" of a packed protocol-5 version: top 8 bits, middle 16, low 8.
  std::wstring numberToVersionP5(uint32_t version) const;
  // The 16-byte driver version record sent to the register at start-up.
  Utils::CmdBuf driverVersionToBuffer() const;
  // The same record for a version text: the first bytes are constants of
  // the build, the suffix after the first "-" piece comes from the text.
  static Utils::CmdBuf driverVersionRecord(const std::wstring& versionText);

  static const wchar_t* const kDriverVersion;  // "10.10.8.0"

 protected:
  void* handle() const { return handle_; }

 private:
  void* handle_;
};

}  // namespace Plix10::FiscalPrinter
