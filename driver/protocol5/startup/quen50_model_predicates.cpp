// The few registers that need special handling: the printers built into
// host terminals (the driver runs on the terminal itself) and two
// stand-alone models with their own clock rule. The host test is asked
// only when the real model matches.
#include "driver/protocol5/link/quen50_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr int kTerminalAModel = 86;
constexpr int kTerminalBModel = 90;
constexpr int kTerminalCModel = 91;
constexpr int kTerminalFModel = 94;
}  // namespace

bool Quen50FiscalPrinter::isKavroTerminalA() const {
  return realModel_ == kTerminalAModel && Settings::isKavroTerminalA();
}

bool Quen50FiscalPrinter::isKavroTerminalB() const {
  return realModel_ == kTerminalBModel && Settings::isKavroTerminalB();
}

bool Quen50FiscalPrinter::isKavroTerminalC() const {
  return realModel_ == kTerminalCModel && Settings::isKavroTerminalC();
}

bool Quen50FiscalPrinter::isHostTerminalF() const {
  return realModel_ == kTerminalFModel && Settings::isHostTerminalF();
}

bool Quen50FiscalPrinter::isHostTerminalPrinter() const {
  return isKavroTerminalB() || isKavroTerminalC() || isKavroTerminalA() || isHostTerminalF();
}

}  // namespace Plix10::FiscalPrinter::Quen
