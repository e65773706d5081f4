// The device code a register gives as field 0 of its "22" answer, turned
// into the driver's model id. Codes the driver does not support give 0.
#pragma once

namespace Plix10::FiscalPrinter::Quen {

int modelFromDeviceCode(int deviceCode);

// How many codes the driver knows (the map is built on first use).
int knownDeviceCodeCount();

}  // namespace Plix10::FiscalPrinter::Quen
