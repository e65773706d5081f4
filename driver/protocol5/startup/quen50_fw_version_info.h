// The versions of the register's firmware parts, read from "22" (and the
// debug flag from "24") on the first question and kept for the life of the
// device object. An answer too short to hold them is asked again next time.
#pragma once

#include "driver/protocol5/startup/fw_version.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

class Quen50FwVersionInfo {
 public:
  explicit Quen50FwVersionInfo(Quen50FiscalPrinter* device) : device_(device) {}
  virtual ~Quen50FwVersionInfo() = default;

  // Exchange errors pass to the caller; nothing is kept then.
  void updateFwVersion();

  FwVersion boot();
  FwVersion etalon();
  FwVersion firmware();
  FwVersion templates();
  bool isFirmwareDebug();
  bool isLoaded() const { return loaded_; }

 private:
  Quen50FiscalPrinter* device_;
  bool loaded_ = false;
  FwVersion boot_;
  FwVersion etalon_;
  FwVersion firmware_;
  FwVersion templates_;
  bool debug_ = false;
};

}  // namespace Plix10::FiscalPrinter::Quen
