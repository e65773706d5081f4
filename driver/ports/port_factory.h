// Which platform class each port factory makes. The POSIX factory is the
// default; a host with its own ports (Android: Bluetooth and USB through the
// application) installs its factory once at start-up.
#pragma once

#include <memory>
#include <string>

namespace Plix10::Ports {

class SerialPort;
class TcpPort;
class IcmpPort;
class BluetoothPort;

class PortFactory {
 public:
  virtual ~PortFactory() = default;
  virtual SerialPort* createSerialPort() = 0;
  virtual TcpPort* createTcpPort(bool fast, const std::string& tag) = 0;
  virtual IcmpPort* createIcmpPort(const std::string& tag) = 0;
  virtual BluetoothPort* createBluetoothPort() = 0;
};

class PosixPortFactory : public PortFactory {
 public:
  SerialPort* createSerialPort() override;
  TcpPort* createTcpPort(bool fast, const std::string& tag) override;
  IcmpPort* createIcmpPort(const std::string& tag) override;
  // There is no application context to reach Bluetooth through: error 6.
  BluetoothPort* createBluetoothPort() override;
};

// Replaces the process-wide factory; null restores the POSIX one.
void setPortFactory(std::unique_ptr<PortFactory> factory);
PortFactory& portFactory();

}  // namespace Plix10::Ports
