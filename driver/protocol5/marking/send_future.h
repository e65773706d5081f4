// One waited-for check's trip to the marking server, on a thread "FKM" of
// its own: the request goes out, the server's answer goes to the fiscal
// storage (B6), and the storage's reply is the result.
#pragma once

#include <memory>
#include <string>

#include "driver/ports/tcp_port.h"
#include "driver/protocol5/marking/marking_exchange_settings.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/threading/future.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

struct SendFutureParams {
  Quen50FiscalPrinter* printer = nullptr;
  std::wstring serverHost;
  int serverPortNumber = 0;
  MarkingExchangeSettings exchange;
  Utils::CmdBuf packet;
};

class SendFuture : public Utils::Threading::Future<Utils::CmdBuf, SendFutureParams> {
 public:
  explicit SendFuture(const SendFutureParams& params);
  // The thread uses the port: it stops before the port goes.
  ~SendFuture() override;

  // Ends a read in progress at once.
  void cancel() override;

 protected:
  Utils::CmdBuf run(const SendFutureParams& params) override;

 private:
  Utils::CmdBuf attempt(const SendFutureParams& params);
  // The retry delay, cut short by a cancel.
  void pause(int milliseconds) const;

  std::unique_ptr<Ports::TcpPort> port_;
};

}  // namespace Plix10::FiscalPrinter::Quen
