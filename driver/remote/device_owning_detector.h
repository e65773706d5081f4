// What the two remote detectors share: the device object made at
// construction (so one exists before the first open) and owned to the end.
#pragma once

#include <memory>

#include "driver/frame/fiscal_printer_detector.h"
#include "driver/remote/remote_timings.h"

namespace Plix10::FiscalPrinter::Remote {

template <typename Device>
class DeviceOwningDetector : public FiscalPrinterDetector {
 public:
  DeviceOwningDetector(void* handle, const Settings& settings, const RemoteTimings& timings)
      : FiscalPrinterDetector(handle, settings), printer_(std::make_unique<Device>(handle, settings, timings)) {}

  FiscalPrinter* fiscalPrinter() override { return printer_.get(); }
  bool isOpened() override { return printer_->isOpened(); }

 protected:
  Device& printer() { return *printer_; }

 private:
  std::unique_ptr<Device> printer_;
};

}  // namespace Plix10::FiscalPrinter::Remote
