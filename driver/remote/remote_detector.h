// The detector of model 99999, the Android driver service: checks that the
// settings name a TCP/IP connection, connects and starts the device object.
#pragma once

#include <memory>

#include "driver/frame/fiscal_printer_detector.h"
#include "driver/remote/remote_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Remote {

class RemoteDetector : public FiscalPrinterDetector {
 public:
  RemoteDetector(void* handle, const Settings& settings, const RemoteTimings& timings = RemoteTimings());
  ~RemoteDetector() override;

  static FiscalPrinterDetector* create(void* handle, const Settings& settings);

  FiscalPrinter* fiscalPrinter() override { return printer_.get(); }
  // Error 9 for a port other than TCP/IP; a failed connect propagates.
  void open() override;
  void close() override;
  bool isOpened() override { return printer_ && printer_->isOpened(); }

 private:
  std::unique_ptr<RemoteFiscalPrinter> printer_;
  std::unique_ptr<Ports::AbstractPort> port_;
};

}  // namespace Plix10::FiscalPrinter::Remote
