// ICMP echo over the unprivileged datagram ICMP socket: one request, one
// matching reply, the round trip in milliseconds.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>

#include "driver/ports/host_resolver.h"
#include "driver/ports/icmp_port.h"
#include "driver/ports/port_types.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::Ports {

class PosixIcmpPort : public IcmpPort {
 public:
  static constexpr int kMaxPacket = 512;

  explicit PosixIcmpPort(const std::string& tag);
  ~PosixIcmpPort() override;

  void open() override;
  void close() override;
  int ping(const std::wstring& host, int timeout, int size) override;

  int initDestination(const std::string& host);
  // Echo request: type 8, code 0, checksum, identifier, sequence, send time,
  // then EF BE AD DE repeated; multi-byte fields in host byte order.
  Utils::CmdBuf createPacket(int sequence, int size);
  int write(const unsigned char* data, int length);
  // A reply to the last request; others are skipped while time is left.
  int read(unsigned char* buffer, int capacity, int timeout);
  int decode(const unsigned char* data, int length);

  bool isOpen() const { return socket_ != -1; }
  int sequence() const { return sequence_; }
  // The millisecond tick written into requests and read back from replies.
  void setTickSource(std::function<uint32_t()> tick) { tick_ = std::move(tick); }
  // The name service of a ping; the system's unless a test gives its own.
  void setResolver(HostResolver resolver) { resolver_ = std::move(resolver); }

 private:
  bool isReplyToLastRequest(const unsigned char* data, int length) const;

  int socket_ = -1;
  int sequence_ = 0;
  uint16_t identifier_ = 0;
  sockaddr_in destination_{};
  sockaddr_in source_{};
  std::function<uint32_t()> tick_;
  HostResolver resolver_ = &systemResolve;
};

}  // namespace Plix10::Ports
