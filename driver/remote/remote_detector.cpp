/*
 * Opens a TCP port from the settings and passes it to the device object. The port has to be
 * connected first, because the device queries its peer during init.
 */
#include "driver/remote/remote_detector.h"

#include "driver/capi/libplix10.h"
#include "driver/ports/tcp_port.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Remote {

RemoteDetector::RemoteDetector(void* handle, const Settings& settings, const RemoteTimings& timings)
    : DeviceOwningDetector(handle, settings, timings) {}

RemoteDetector::~RemoteDetector() { close(); }

FiscalPrinterDetector* RemoteDetector::create(void* handle, const Settings& settings) {
  return std::make_unique<RemoteDetector>(handle, settings).release();
}

void RemoteDetector::open() {
  if (settings().Port != kPortTcpIp)
    throw Utils::Exception(LIBPLIX_ERROR_INVALID_SETTINGS, L"Способ связи с ККТ не поддерживается");
  std::unique_ptr<Ports::TcpPort> port(Ports::TcpPort::create(false, Ports::TcpPort::TAG));
  port->setHost(settings().IPAddress);
  port->setPort(settings().IPPort);
  port_ = std::move(port);
  port_->open();
  // Ownership moves to the device here and port_ becomes null, so close() finds a port of its own
  // only after an open that failed earlier.
  printer().init(settings().Model, port_.release(), nullptr, nullptr);
}

void RemoteDetector::close() {
  printer().close();
  if (port_) port_->close();
}

}  // namespace Plix10::FiscalPrinter::Remote
