// Who the register is: "21" answers its serial number and model name. The
// serial number is remembered, since it names the driver's files for this
// register and is asked for without an exchange.
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/queries/answer_fields.h"

namespace Plix10::FiscalPrinter::Quen {

Quen50FiscalPrinter::DeviceIdInfo Quen50FiscalPrinter::doGetDeviceInfo() {
  const Fields answer = queryFiscal('2', '1');
  DeviceIdInfo info;
  info.serialNumber = textField(answer, 0);
  // Older firmware answers the serial number alone.
  if (answer.size() > 1) info.modelName = textField(answer, 1, Utils::Encodings::Cp866);
  serialNumber_ = info.serialNumber;
  return info;
}

std::wstring Quen50FiscalPrinter::doGetSerial() { return doGetDeviceInfo().serialNumber; }

}  // namespace Plix10::FiscalPrinter::Quen
