// The fiscal-storage answers of a register that works without a storage:
// a placeholder registration and constants, so that programs reading the
// registration keep working. The device offers every fiscal-storage query
// to it first; error 11 means "not mine, ask the register".
#pragma once

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

class Quen50NonFiscalEmulator {
 public:
  explicit Quen50NonFiscalEmulator(Quen50FiscalPrinter* device) : device_(device) {}
  virtual ~Quen50NonFiscalEmulator() = default;
  Quen50NonFiscalEmulator(const Quen50NonFiscalEmulator&) = delete;
  Quen50NonFiscalEmulator& operator=(const Quen50NonFiscalEmulator&) = delete;

  virtual void fnQueryData(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user);

 private:
  Quen50FiscalPrinter* device_;
};

}  // namespace Plix10::FiscalPrinter::Quen
