// The application channel transports: fiscal 0xC3, system 0xC5 and mini-POS
// 0xC9. One design: wrap a command into an application packet, send it as a
// link frame, wait for the acknowledgement and the answer, and recover from
// lost, damaged, refused or reordered frames by resending, asking for the
// last answer again, asking the task-status channel, or reopening the port.
#pragma once

#include "driver/frame/settings.h"
#include "driver/protocol5/link/quen50_app_transport.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50LowTransport;
class Quen50TrAppTransport;

class Quen50ChannelTransport : public Quen50AppTransport {
 public:
  Bytes query(const Bytes& command, int timeout, int flags) override;
  int lastError() const override { return lastErrorCode_; }
  void reset() override {}
  void transportLock() override;
  void transportUnlock() override;
  virtual void updateMaxPacketSize(int size) { maxPacketSize_ = size; }

  int channel() const { return channel_; }
  int maxPacketSize() const { return maxPacketSize_; }
  virtual bool isNoRepeat(const Bytes& command) const = 0;

 protected:
  // Of the driver settings (a copy) only AutoReconnect matters here.
  Quen50ChannelTransport(Quen50LowTransport* link, Quen50TrAppTransport* trApp, const Settings& settings,
                         bool taskStatusSupported, int maxPacketSize, int channel, const wchar_t* name,
                         bool checkConnection);

 private:
  enum class Step {
    Send,
    Resend,
    WaitAck,
    WaitAnswer,
    WaitRepeatAck,
    WaitRepeatAnswer,
    RequestRepeat,
    AskTaskStatus,
    WaitTaskStatus,
    CheckTaskStatus,
    Done,
    Fail
  };
  struct Received {
    Bytes data;
    bool ack = false;
    bool taskStatus = false;
  };

  int nextID();
  Bytes pack(const Bytes& command, int flags, int& appId);
  int send(int appId, const Bytes& packet, int frameId);
  Received recvPacket(int wait, int appId, int statusId, int frameId, int flags);
  bool reconnect();
  Bytes run(const Bytes& command, int timeout, int flags);

  Quen50LowTransport* link_;
  Quen50TrAppTransport* trApp_;
  int lastId_ = 255;
  int lastErrorCode_ = 0;
  Settings settings_;
  bool taskStatusSupported_;
  int maxPacketSize_;
  int repeatAwaitedId_ = -1;
  int channel_;
  const wchar_t* name_;
  bool checkConnection_;
  bool sensitive_ = false;
};

class Quen50FiscalTransport : public Quen50ChannelTransport {
 public:
  static constexpr int SYSTEM_ID = 0xC3;
  Quen50FiscalTransport(Quen50LowTransport* link, Quen50TrAppTransport* trApp, const Settings& settings,
                        bool taskStatusSupported, int maxPacketSize)
      : Quen50ChannelTransport(link, trApp, settings, taskStatusSupported, maxPacketSize, SYSTEM_ID, L"fiscal", true) {}
  bool isNoRepeat(const Bytes& command) const override;
};

class Quen50SystemTransport : public Quen50ChannelTransport {
 public:
  static constexpr int SYSTEM_ID = 0xC5;
  Quen50SystemTransport(Quen50LowTransport* link, Quen50TrAppTransport* trApp, const Settings& settings,
                        bool taskStatusSupported, int maxPacketSize)
      : Quen50ChannelTransport(link, trApp, settings, taskStatusSupported, maxPacketSize, SYSTEM_ID, L"system", false) {
  }
  bool isNoRepeat(const Bytes&) const override { return true; }
};

class Quen50MiniPosTransport : public Quen50ChannelTransport {
 public:
  static constexpr int SYSTEM_ID = 0xC9;
  Quen50MiniPosTransport(Quen50LowTransport* link, Quen50TrAppTransport* trApp, const Settings& settings,
                         bool taskStatusSupported, int maxPacketSize)
      : Quen50ChannelTransport(link, trApp, settings, taskStatusSupported, maxPacketSize, SYSTEM_ID, L"minipos",
                               false) {}
  bool isNoRepeat(const Bytes&) const override { return true; }
};

}  // namespace Plix10::FiscalPrinter::Quen
