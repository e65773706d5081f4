// The operations of the remote-connection device that are not forwarded one
// to one: the server queries (which work on a device that was never opened,
// over a connection of their own), and JSON tasks and driver scripts, which
// run here unless the caller asks for a remote call.
#include <memory>

#include "driver/capi/libplix10.h"
#include "driver/ports/tcp_port.h"
#include "driver/protocol5/link/transport_errors.h"
#include "driver/remote/rpc_bodies.h"
#include "driver/remote/rpc_fiscal_printer.h"
#include "driver/utils/exception.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

// A connection made for one server query on a device that is not open; it
// is removed again however the query ends, so the device keeps no port.
class TemporaryConnection {
 public:
  TemporaryConnection(RPCProto& proto, const Settings& settings, const RemoteTimings& timings) : proto_(proto) {
    std::unique_ptr<Ports::TcpPort> port(Ports::TcpPort::create(false, Ports::TcpPort::TAG));
    port->setHost(settings.RemoteServerAddr);
    port->setConnectionTimeout(timings.temporaryConnectTimeout);
    port->setWaitTimeouts(timings.temporaryWait, 100, 0);
    port->setPort(timings.serverPort);
    port->setAutoReconnect(false);
    port->open();
    proto_.setPort(port.release());
  }
  ~TemporaryConnection() { proto_.setPort(nullptr); }
  TemporaryConnection(const TemporaryConnection&) = delete;
  TemporaryConnection& operator=(const TemporaryConnection&) = delete;

 private:
  RPCProto& proto_;
};

std::unique_ptr<TemporaryConnection> connectionFor(bool opened, RPCProto& proto, const Settings& settings,
                                                   const RemoteTimings& timings) {
  if (opened) return nullptr;
  return std::make_unique<TemporaryConnection>(proto, settings, timings);
}

void appendText(Utils::Properties& out, int id, const std::wstring& text) {
  out.append(std::make_unique<Utils::StringProperty>(id, text));
}

}  // namespace

PacketData RPCFiscalPrinter::serverQuery(const PacketData& request, int limit) {
  const uint16_t id = send(request);
  const uint32_t start = Utils::TimeUtils::tickCount();
  try {
    while (Utils::TimeUtils::wait(start, static_cast<uint32_t>(std::max(0, limit)))) {
      PacketData packet = recv();
      if (packet.packet.id == id) return packet;
    }
  } catch (const Utils::Exception&) {
    throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"");
  } catch (const NoAnswerException&) {
    throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"");
  }
  return PacketData{};
}

void RPCFiscalPrinter::getRemoteServerInfo(const Utils::Properties&, Utils::Properties& out, const Utils::Properties&) {
  std::lock_guard lock(exchangeLock());
  ServerInfo info;
  {
    const auto temporary = connectionFor(isOpened(), *this, settings(), timings());
    const PacketData answer = serverQuery(PacketData{PacketGetServerInfo, {}, {}}, timings().queryLimit);
    if (answer.type != PacketServerInfo) throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"");
    info = parseServerInfo(answer.data);
  }
  appendText(out, LIBPLIX_PARAM_RPC_SERVER_OS, info.os);
  appendText(out, LIBPLIX_PARAM_RPC_SERVER_VERSION, info.version);
  appendText(out, LIBPLIX_PARAM_RPC_DRIVER_VERSION, info.driver);
}

void RPCFiscalPrinter::getSettingMapping(const Utils::Properties& in, Utils::Properties& out,
                                         const Utils::Properties&) {
  std::lock_guard lock(exchangeLock());
  const std::wstring key = lastMappingKey(in);
  const PacketData request{PacketGetMapping, mappingQuery(key), {}};
  PacketData answer;
  if (key == kGuiParametersMapping) {
    // Asked of the register this device is connected to: without a
    // connection there is nobody to ask, and no port to touch.
    if (!isOpened()) throw Utils::Exception(1, L"");
    answer = serverQuery(request, settings().RemoteServerConnectionTimeout);
  } else {
    const auto temporary = connectionFor(isOpened(), *this, settings(), timings());
    answer = serverQuery(request, timings().queryLimit);
  }
  if (answer.type != PacketMapping) throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"");
  appendText(out, LIBPLIX_PARAM_MAPPING_VALUE, parseMappingData(answer.data));
}

void RPCFiscalPrinter::processJson(const Utils::Properties& in, Utils::Properties& out, const Utils::Properties& user) {
  const std::wstring folder = settings().ScriptsPath;
  if (!folder.empty() && folder != scriptsPath_) loadJsonScripts(in, out, user);
  BaseFiscalPrinter::processJson(in, out, user);
}

void RPCFiscalPrinter::execDriverScript(const Utils::Properties& in, Utils::Properties& out,
                                        const Utils::Properties& user) {
  if (isRemoteCall(in)) return doCommand("libplix_exec_driver_script", in, out, user, false);
  BaseFiscalPrinter::execDriverScript(in, out, user);
}

void RPCFiscalPrinter::uploadDriverScript(const Utils::Properties& in, Utils::Properties& out,
                                          const Utils::Properties& user) {
  if (isRemoteCall(in)) return doCommand("libplix_upload_driver_script", in, out, user, false);
  BaseFiscalPrinter::uploadDriverScript(in, out, user);
}

void RPCFiscalPrinter::execDriverScriptByID(const Utils::Properties& in, Utils::Properties& out,
                                            const Utils::Properties& user) {
  if (isRemoteCall(in)) return doCommand("libplix_exec_driver_script_by_id", in, out, user, false);
  BaseFiscalPrinter::execDriverScriptByID(in, out, user);
}

}  // namespace Plix10::FiscalPrinter::Remote
