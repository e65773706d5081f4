// The detector of a handle whose settings name a remote-connection server:
// connects to the server and starts the device object on that connection.
#pragma once

#include <memory>

#include "driver/frame/fiscal_printer_detector.h"
#include "driver/remote/rpc_fiscal_printer.h"

namespace Plix10::FiscalPrinter::Remote {

class RPCDetector : public FiscalPrinterDetector {
 public:
  RPCDetector(void* handle, const Settings& settings, const RemoteTimings& timings = RemoteTimings());
  ~RPCDetector() override;

  static FiscalPrinterDetector* create(void* handle, const Settings& settings);

  FiscalPrinter* fiscalPrinter() override { return printer_.get(); }
  // A server that cannot be reached is error 2 "Удалённый сервер не найден".
  void open() override;
  void close() override;
  bool isOpened() override { return printer_ && printer_->isOpened(); }

 private:
  RemoteTimings timings_;
  std::unique_ptr<RPCFiscalPrinter> printer_;
};

}  // namespace Plix10::FiscalPrinter::Remote
