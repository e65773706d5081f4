// The detector of a handle whose settings name a remote-connection server:
// connects to the server and starts the device object on that connection.
#pragma once

#include "driver/remote/device_owning_detector.h"
#include "driver/remote/rpc_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Remote {

class RPCDetector : public DeviceOwningDetector<RPCFiscalPrinter> {
 public:
  RPCDetector(void* handle, const Settings& settings, const RemoteTimings& timings = RemoteTimings());
  ~RPCDetector() override;

  static FiscalPrinterDetector* create(void* handle, const Settings& settings);

  // A server that cannot be reached is error 2 "Удалённый сервер не найден".
  void open() override;
  void close() override;

 private:
  RemoteTimings timings_;
};

}  // namespace Plix10::FiscalPrinter::Remote
