// A register reached over Bluetooth through the hosting application: the
// connection lives in the application's Java object, and every port
// operation is one call of one of its methods. No lock: each call takes the
// calling thread's environment, so the link's threads call the port directly.
#pragma once

#include <memory>

#include "driver/ports/bluetooth_port.h"

namespace Plix10::Utils::Java {
class ObjectWrapper;
}

namespace Plix10::Ports {

// The application's class that owns the connection.
inline constexpr const char* BluetoothPortClass = "ru/quen/vkd10/plix/ports/BluetoothPort";

class AndroidBluetoothPort : public BluetoothPort {
 public:
  // Error 6 without an application context or without the Java class.
  AndroidBluetoothPort();
  ~AndroidBluetoothPort() override;

  // Error 4 when the application cannot connect.
  void open() override;
  void close() override;
  bool isOpened() const override;
  int write(const unsigned char* data, int size) override;
  // -1 while not connected or when the application's read fails; how long
  // it waits is the application's, told by applyWaitTimeouts.
  int read(unsigned char* buffer, int size) override;
  void purge(bool flag) override;
  bool isWithIntegrityControl() const override { return true; }
  void applyWaitTimeouts() override;

  virtual bool isConnected() const;

 private:
  // A method answering nothing; a Java exception is dropped so that none
  // stays pending on the thread.
  void callQuietly(const char* name) const;
  bool askQuietly(const char* name) const;

  std::unique_ptr<Utils::Java::ObjectWrapper> object_;
};

}  // namespace Plix10::Ports
