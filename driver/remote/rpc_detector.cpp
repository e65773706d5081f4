/*
 * Connects to the server named in the settings and starts the device object on that connection;
 * close() ends it, also from the destructor. The port number comes from timings_, a copy of what
 * the base class is given.
 */
#include "driver/remote/rpc_detector.h"

#include "driver/capi/libplix10.h"
#include "driver/ports/tcp_port.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Remote {

RPCDetector::RPCDetector(void* handle, const Settings& settings, const RemoteTimings& timings)
    : DeviceOwningDetector(handle, settings, timings), timings_(timings) {}

RPCDetector::~RPCDetector() { close(); }

FiscalPrinterDetector* RPCDetector::create(void* handle, const Settings& settings) {
  return std::make_unique<RPCDetector>(handle, settings).release();
}

void RPCDetector::open() {
  std::unique_ptr<Ports::TcpPort> port(Ports::TcpPort::create(false, Ports::TcpPort::TAG));
  port->setHost(settings().RemoteServerAddr);
  port->setConnectionTimeout(settings().RemoteServerConnectionTimeout);
  port->setAutoReconnect(true);
  port->setPort(timings_.serverPort);
  try {
    port->open();
  } catch (const Utils::Exception& e) {
    // Only this code gets the text about the server; other failures pass on unchanged.
    if (e.code() == LIBPLIX_ERROR_NO_CONNECTION)
      throw Utils::Exception(LIBPLIX_ERROR_NO_CONNECTION, L"Удалённый сервер не найден");
    throw;
  }
  // init() takes a raw pointer; until release(), a throw frees the port.
  printer().init(settings().Model, port.release(), nullptr, nullptr);
}

void RPCDetector::close() { printer().close(); }

}  // namespace Plix10::FiscalPrinter::Remote
