// Settings of a TCP client port: host, port, connection wait, log tag.
#pragma once

#include <string>

#include "driver/ports/abstract_port.h"

namespace Plix10::Ports {

class TcpPort : public AbstractPort {
 public:
  static constexpr const char* TAG = "TCP";
  static constexpr int kDefaultConnectionTimeout = 10000;

  explicit TcpPort(const std::string& tag) : AbstractPort(LIBPLIX_PORT_TCPIP), tag_(tag) {}

  // fast: the register's own connection (quick acknowledgements, reconnect
  // on a failed send); otherwise the plain client port. Owned by the caller.
  static TcpPort* create(bool fast, const std::string& tag);

  int subtype() const override { return 2; }

  void setHost(const std::wstring& host) { host_ = host; }
  const std::wstring& host() const { return host_; }
  void setPort(int port) { port_ = port; }
  int port() const { return port_; }
  void setLog(bool log) { log_ = log; }
  bool isLog() const { return log_; }
  void setConnectionTimeout(int milliseconds) { connectionTimeout_ = milliseconds; }
  int connectionTimeout() const { return connectionTimeout_ < 0 ? kDefaultConnectionTimeout : connectionTimeout_; }
  // A write that cannot finish within this time fails instead of waiting for
  // a peer that stopped reading; 0 (the default) waits without bound.
  void setSendTimeout(int milliseconds) { sendTimeout_ = milliseconds; }
  int sendTimeout() const { return sendTimeout_; }
  const std::string& tag() const { return tag_; }
  // The local port of the open connection; -1 when closed or unknown. Lets
  // a caller find its peer in the kernel's socket tables.
  virtual int localPort() const { return -1; }

 private:
  bool log_ = true;
  std::wstring host_;
  int port_ = 0;
  int connectionTimeout_ = -1;
  int sendTimeout_ = 0;
  std::string tag_;
};

}  // namespace Plix10::Ports
