#include "driver/ports/port_factory.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "driver/ports/android_bluetooth_port.h"
#include "driver/ports/icmp_port.h"
#include "driver/ports/posix_fast_tcp_port.h"
#include "driver/ports/posix_icmp_port.h"
#include "driver/ports/posix_serial_port.h"
#include "driver/ports/posix_tcp_port.h"

namespace Plix10::Ports {

namespace {

// Installed factories are kept until the process ends, so a port created
// through an older one never outlives its maker.
std::atomic<PortFactory*> installed{nullptr};

// Where the installed factories are kept: reachable, so they are neither
// freed under a port nor reported as lost.
std::mutex keptMutex;
std::vector<std::unique_ptr<PortFactory>>& keptFactories() {
  static auto* kept = new std::vector<std::unique_ptr<PortFactory>>();
  return *kept;
}

PortFactory& posixFactory() {
  static PosixPortFactory factory;
  return factory;
}

}  // namespace

SerialPort* PosixPortFactory::createSerialPort() { return new PosixSerialPort(); }

TcpPort* PosixPortFactory::createTcpPort(bool fast, const std::string& tag) {
  if (fast) return new PosixFastTcpPort(tag);
  return new PosixTcpPort(tag);
}

IcmpPort* PosixPortFactory::createIcmpPort(const std::string& tag) { return new PosixIcmpPort(tag); }

// Bluetooth is reached only through the application's Java side; the port
// itself refuses with 6 where there is none.
BluetoothPort* PosixPortFactory::createBluetoothPort() { return new AndroidBluetoothPort(); }

void setPortFactory(std::unique_ptr<PortFactory> factory) {
  PortFactory* raw = factory.get();
  if (factory) {
    std::lock_guard<std::mutex> lock(keptMutex);
    keptFactories().push_back(std::move(factory));
  }
  installed.store(raw);
}

PortFactory& portFactory() {
  PortFactory* factory = installed.load();
  return factory ? *factory : posixFactory();
}

SerialPort* SerialPort::create() { return portFactory().createSerialPort(); }
TcpPort* TcpPort::create(bool fast, const std::string& tag) { return portFactory().createTcpPort(fast, tag); }
IcmpPort* IcmpPort::create(const std::string& tag) { return portFactory().createIcmpPort(tag); }
BluetoothPort* BluetoothPort::create() { return portFactory().createBluetoothPort(); }

}  // namespace Plix10::Ports
