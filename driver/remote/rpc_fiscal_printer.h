// The device of a handle whose settings name a remote-connection server:
// every device operation goes to the server as one REQUEST under the name
// of its exported C function, and the RESPONSE comes back as outputs or a
// driver error. JSON tasks and driver scripts run here unless the caller
// asks for a remote call; each operation they make is forwarded in turn.
#pragma once

#include <string>

#include "driver/remote/forwarded_operations.h"
#include "driver/remote/owned_properties.h"
#include "driver/remote/remote_device_base.h"
#include "driver/remote/rpc_proto.h"

namespace Plix10::FiscalPrinter::Remote {

class RPCFiscalPrinter : public RemoteDeviceBase, public RPCProto {
 public:
  RPCFiscalPrinter(void* handle, const Settings& settings, const RemoteTimings& timings = RemoteTimings());
  ~RPCFiscalPrinter() override;

  void close() override { RPCProto::close(); }
  bool isOpened() const override { return RPCProto::isOpened(); }
  void init(int model, Ports::AbstractPort* port, const KKTParameter* parameters,
            const unsigned char* guiPattern) override;
  int getPortType() override { return 2; }
  int getPortSubType() override { return 5; }

#define PLIX_RPC_DECLARE(name) \
  void name(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) override;
#define PLIX_DEVICE_OPERATION(name, cFunction, device, frame, stub, document) \
  PLIX_REMOTE_FORWARDS_##stub(PLIX_RPC_DECLARE(name))
#include "driver/frame/device_operations.inc"
#undef PLIX_DEVICE_OPERATION

  PLIX_RPC_DECLARE(processJson)
  PLIX_RPC_DECLARE(execDriverScript)
  PLIX_RPC_DECLARE(uploadDriverScript)
  PLIX_RPC_DECLARE(execDriverScriptByID)
  PLIX_RPC_DECLARE(getRemoteServerInfo)
  PLIX_RPC_DECLARE(getSettingMapping)
#undef PLIX_RPC_DECLARE

  // One CONNECT exchange; also the reconnect of an answer wait.
  void connect();
  Utils::CmdBuf connectData() const;
  // Sends one REQUEST and returns the body of its RESPONSE.
  Utils::CmdBuf query(const Utils::CmdBuf& body);
  void doCommand(const std::string& method, const Utils::Properties& in, Utils::Properties& out,
                 const Utils::Properties& user, bool download);
  // Puts the task scripts and modules of the ScriptsPath folder into the
  // handle's uploaded scripts.
  void loadJsonScripts(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user);

 private:
  // Sends a server query and returns the answer type (0 when none came
  // within `limit`) and its body.
  PacketData serverQuery(const PacketData& request, int limit);
  std::wstring scriptsPath_;
};

}  // namespace Plix10::FiscalPrinter::Remote
