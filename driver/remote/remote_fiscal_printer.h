// The device of model 99999: every device operation goes to a driver service
// on an Android terminal as one NUL-terminated JSON request, and its reply
// comes back as outputs or a driver error. A reply lost with the connection
// is asked for again ("getLastResult"); the request is never sent twice.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "driver/ports/abstract_port.h"
#include "driver/remote/forwarded_operations.h"
#include "driver/remote/remote_device_base.h"

namespace Plix10::FiscalPrinter::Remote {

class RemoteFiscalPrinter : public RemoteDeviceBase {
 public:
  RemoteFiscalPrinter(void* handle, const Settings& settings, const RemoteTimings& timings = RemoteTimings());
  ~RemoteFiscalPrinter() override;

  void close() override;
  bool isOpened() const override { return port_ && port_->isOpened(); }
  void init(int model, Ports::AbstractPort* port, const KKTParameter* parameters,
            const unsigned char* guiPattern) override;
  // Before the first start-up the device has no port: the TCP port's values.
  int getPortType() override { return port_ ? port_->type() : 2; }
  int getPortSubType() override { return port_ ? port_->subtype() : 2; }

#define PLIX_ANDROID_DECLARE(name) \
  void name(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) \
  PLIX_REMOTE_FORWARDS_##stub(PLIX_ANDROID_DECLARE(name)) PLIX_REMOTE_BASE_##stub(PLIX_ANDROID_DECLARE(name))
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION
#undef PLIX_ANDROID_DECLARE

  void doCommand(const std::string& method, const Utils::Properties& in, Utils::Properties& out,
                 const Utils::Properties& user, bool download);
  int answerTimeout() const { return answerTimeout_; }

 private:
  void writeRequest(const std::string& bytes);
  // The bytes up to and including the first NUL; empty when none came.
  std::string readReply();
  // Reopens after a lost reply and asks for it again.
  std::string recoverReply();

  std::unique_ptr<Ports::AbstractPort> port_;
  int answerTimeout_ = 600000;
  // The requests carry passwords and files; the log shows them masked, so
  // the port never dumps their raw bytes.
  std::atomic<int> rawDumpsOff_{1};
};

}  // namespace Plix10::FiscalPrinter::Remote
