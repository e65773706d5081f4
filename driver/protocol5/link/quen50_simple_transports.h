// The lighter request/answer transports: the task-status channel 0xC2, the
// boot-loader channel 0xE0 and raw channels named by the application. They
// share one exchange loop without repeat requests or task-status polling.
#pragma once

#include "driver/frame/settings.h"
#include "driver/protocol5/link/quen50_app_transport.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50LowTransport;

// The exchange loop shared by the three transports below.
class Quen50LightTransport : public Quen50AppTransport {
 public:
  Bytes query(const Bytes& command, int timeout, int flags) override;
  bool answerHasResultCode() const override { return false; }
  int lastError() const override { return lastError_; }
  void reset() override {}
  void transportLock() override;
  void transportUnlock() override;

  Quen50LowTransport* link() const { return link_; }

 protected:
  enum class Kind { Simple, Boot, TrApp };
  Quen50LightTransport(Quen50LowTransport* link, Kind kind, int channel, bool autoReconnect)
      : link_(link), kind_(kind), channel_(channel), autoReconnect_(autoReconnect) {}

  // Sends the command once; remembers the application id and link frame id.
  virtual void sendOnce(const Bytes& command, int flags) = 0;

  Quen50LowTransport* link_;
  Kind kind_;
  int channel_;
  bool autoReconnect_;
  int lastError_ = 0;
  int lastAppId_ = 0;
  int lastFrameId_ = -1;

 private:
  Bytes exchange(const Bytes& command, int timeout, int flags);
};

class Quen50TrAppTransport : public Quen50LightTransport {
 public:
  static constexpr int SYSTEM_ID = 0xC2;

  explicit Quen50TrAppTransport(Quen50LowTransport* link) : Quen50LightTransport(link, Kind::TrApp, SYSTEM_ID, true) {}

  int nextID();
  int packAndSend(const Bytes& command, int flags, int& frameId);
  int sendThreadStatusRequest(int channel);
  void setReuseID() { reuseId_ = true; }
  int currentID() const { return counter_; }

 protected:
  void sendOnce(const Bytes& command, int flags) override;

 private:
  int counter_ = 255;
  bool reuseId_ = false;
};

class Quen50BootTransport : public Quen50LightTransport {
 public:
  static constexpr int SYSTEM_ID = 0xE0;

  explicit Quen50BootTransport(Quen50LowTransport* link) : Quen50LightTransport(link, Kind::Boot, SYSTEM_ID, true) {}

  int nextID() { return 0x20; }
  int packAndSend(const Bytes& command, int flags, int& frameId);

 protected:
  void sendOnce(const Bytes& command, int flags) override;
};

class Quen50SimpleTransport : public Quen50LightTransport {
 public:
  // Of the driver settings (a copy) only AutoReconnect matters here.
  Quen50SimpleTransport(Quen50LowTransport* link, int channel, const Settings& settings)
      : Quen50LightTransport(link, Kind::Simple, channel, settings.AutoReconnect) {}
  int lastError() const override { return 0; }

 protected:
  void sendOnce(const Bytes& command, int flags) override;
};

}  // namespace Plix10::FiscalPrinter::Quen
