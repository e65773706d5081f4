// Settings and interface of the ICMP echo ("ping") port. Not a byte stream:
// open, ping, close.
#pragma once

#include <cstdint>
#include <string>

namespace Plix10::Ports {

class IcmpPort {
 public:
  static constexpr const char* TAG = "ICMP";

  explicit IcmpPort(const std::string& tag) : tag_(tag) {}
  virtual ~IcmpPort() = default;
  IcmpPort(const IcmpPort&) = delete;
  IcmpPort& operator=(const IcmpPort&) = delete;

  // A new platform ICMP port, owned by the caller.
  static IcmpPort* create(const std::string& tag);

  virtual void open() = 0;
  virtual void close() = 0;
  // Round-trip time in milliseconds, or -1.
  virtual int ping(const std::wstring& host, int timeout, int size) = 0;

  void setLog(bool log) { log_ = log; }
  bool isLog() const { return log_; }
  const std::string& tag() const { return tag_; }

  // Internet checksum (RFC 1071) of `count` bytes read as native 16-bit words.
  static uint16_t checksum(const void* data, int count);

 private:
  bool log_ = true;
  std::string tag_;
};

}  // namespace Plix10::Ports
