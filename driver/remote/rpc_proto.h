// Frames, sends and receives the packets of the remote-connection protocol
// on one port. Knows nothing of what the bodies mean; the device class that
// derives from it drives the exchanges.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "driver/ports/abstract_port.h"
#include "driver/remote/remote_timings.h"
#include "driver/remote/rpc_packet.h"

namespace Plix10::FiscalPrinter::Remote {

class RPCProto {
 public:
  explicit RPCProto(const RemoteTimings& timings = RemoteTimings());
  ~RPCProto();
  RPCProto(const RPCProto&) = delete;
  RPCProto& operator=(const RPCProto&) = delete;

  // Takes ownership; the port held before is deleted (which closes it).
  void setPort(Ports::AbstractPort* port);
  Ports::AbstractPort* port() const { return port_.get(); }
  void open();
  void close();
  bool isOpened() const;

  void setDeviceID(const std::array<uint8_t, kDeviceIdSize>& deviceID) { deviceID_ = deviceID; }
  const std::array<uint8_t, kDeviceIdSize>& deviceID() const { return deviceID_; }

  // Sends one packet and returns its id: a new one from the counters when
  // `id` is negative, else `id` itself with both counters left alone. A
  // write that fails or stops short is repeated once after reopening the
  // port; a second failure is error 2.
  uint16_t send(const PacketData& packet, int id = -1);
  // One packet. NoAnswerException when a header or body does not arrive in
  // full within the port's wait; error 603 (port closed) for a header that
  // is not this protocol's or announces an implausible body.
  PacketData recv();

  uint16_t pingID() const { return pingID_; }
  // How often send has reopened the port: a new connection that the server
  // knows nothing of.
  unsigned reopenCount() const { return reopenCount_; }
  uint16_t requestID() const { return requestID_; }

 protected:
  // While set, the log lines of the bodies show the value of the setting
  // parameter empty: the exchange reads or writes a secret setting.
  void setHideSettingValue(bool hide) { hideSettingValue_ = hide; }

 private:
  uint16_t nextId(int type);
  void logBody(const wchar_t* title, const Utils::CmdBuf& body) const;

  RemoteTimings timings_;
  std::unique_ptr<Ports::AbstractPort> port_;
  std::array<uint8_t, kDeviceIdSize> deviceID_{};
  uint16_t pingID_ = 255;
  uint16_t requestID_ = 4095;
  bool hideSettingValue_ = false;
  unsigned reopenCount_ = 0;
  // The bodies carry passwords in clear (CONNECT) and are logged masked by
  // this class, so the port never dumps their raw bytes.
  std::atomic<int> rawDumpsOff_{1};
};

}  // namespace Plix10::FiscalPrinter::Remote
