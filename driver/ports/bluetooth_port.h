// Settings of a Bluetooth port; the connection itself lives on the host's side.
#pragma once

#include <string>

#include "driver/ports/abstract_port.h"

namespace Plix10::Ports {

class BluetoothPort : public AbstractPort {
 public:
  static constexpr const char* TAG = "Bluetooth";

  BluetoothPort() : AbstractPort(LIBPLIX_PORT_BLUETOOTH) {}

  // A new platform Bluetooth port, owned by the caller. Error 6 where the
  // host gives no application context.
  static BluetoothPort* create();

  int subtype() const override { return 1; }

  void setMAC(const std::wstring& mac) { mac_ = mac; }
  const std::wstring& mac() const { return mac_; }
  void setAutoEnable(bool flag) { autoEnable_ = flag; }
  bool isAutoEnable() const { return autoEnable_; }
  void setAutoDisable(bool flag) { autoDisable_ = flag; }
  bool isAutoDisable() const { return autoDisable_; }

 private:
  std::wstring mac_;
  bool autoEnable_ = true;
  bool autoDisable_ = false;
};

}  // namespace Plix10::Ports
