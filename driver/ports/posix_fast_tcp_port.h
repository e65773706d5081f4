// The TCP port to the register itself: quick acknowledgements, traffic always
// logged, and a reconnect by itself when a send fails.
#pragma once

#include "driver/ports/posix_tcp_port.h"

namespace Plix10::Ports {

class PosixFastTcpPort : public PosixTcpBase {
 public:
  explicit PosixFastTcpPort(const std::string& tag);
  ~PosixFastTcpPort() override;

  void open() override;
  int read(unsigned char* buffer, int size) override;
  int write(const unsigned char* data, int size) override;

  // Close, pause 1 s, open again, for up to 10 s; false when auto-reconnect
  // is off or no connection came.
  bool reconnect();

  // The pause between attempts; tests shorten it.
  void setReconnectPause(int milliseconds) { reconnectPause_ = milliseconds; }

 private:
  int reconnectPause_ = 1000;
};

}  // namespace Plix10::Ports
