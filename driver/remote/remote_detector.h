// The detector of model 99999, the Android driver service: checks that the
// settings name a TCP/IP connection, connects and starts the device object.
#pragma once

#include <memory>

#include "driver/ports/abstract_port.h"
#include "driver/remote/device_owning_detector.h"
#include "driver/remote/remote_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Remote {

class RemoteDetector : public DeviceOwningDetector<RemoteFiscalPrinter> {
 public:
  RemoteDetector(void* handle, const Settings& settings, const RemoteTimings& timings = RemoteTimings());
  ~RemoteDetector() override;

  static FiscalPrinterDetector* create(void* handle, const Settings& settings);

  // Error 9 for a port other than TCP/IP; a failed connect propagates and
  // the unconnected port stays here until the next open.
  void open() override;
  void close() override;

 private:
  std::unique_ptr<Ports::AbstractPort> port_;
};

}  // namespace Plix10::FiscalPrinter::Remote
