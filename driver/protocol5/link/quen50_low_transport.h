// The protocol-5 link: frames, stuffs, numbers and sums outgoing frames;
// reads, unstuffs, checks and classifies incoming ones; hands frames that no
// request waits for to the listener of their channel; and runs the receive
// thread "P50POLL" that drains the port between requests.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/ports/abstract_port.h"
#include "driver/protocol5/link/quen50_timings.h"
#include "driver/protocol5/link/transport_listeners.h"
#include "driver/utils/threading/mutex.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter::Quen {

class Quen50FiscalPrinter;

class Quen50LowTransport : public OnTransportDataListener, public Utils::Threading::Routine {
 public:
  using Bytes = std::vector<unsigned char>;

  static constexpr unsigned char kStart = 0x24;
  static constexpr unsigned char kEscape = 0x26;
  static constexpr unsigned char kMarker = 0x40;
  static constexpr unsigned char kFlagsPlain = 0x40;
  static constexpr unsigned char kFlagsRequestAck = 0x44;
  static constexpr int kHeaderSize = 8;  // start byte through flags

  explicit Quen50LowTransport(Quen50FiscalPrinter* owner = nullptr);
  virtual ~Quen50LowTransport();
  Quen50LowTransport(const Quen50LowTransport&) = delete;
  Quen50LowTransport& operator=(const Quen50LowTransport&) = delete;

  void onTransportDataReady(int channel, const Bytes& data) override;
  virtual void updateMaxPacketSize(int size) { maxPacketSize_ = size; }
  void thread_routine() override;

  // The port; the link owns it while attached.
  void setPort(Ports::AbstractPort* port);
  Ports::AbstractPort* port() const { return port_.get(); }
  Ports::AbstractPort* releasePort() { return port_.release(); }
  void open();
  void close();
  bool isOpened() const { return port_ && port_->isOpened(); }
  void activate();
  void deactivate(bool keepWanted);
  void startThreadIfNeeded();
  void needReinit() { needsReinit_ = true; }
  bool isReinitNeeded() const { return needsReinit_; }
  bool isRequestAckMode() const { return !integrityControl_; }
  bool isDisconnected() const { return disconnected_; }
  bool isActive() const { return active_; }
  bool reconnect(int delay, int attempts);
  // A caller's request takes the I/O lock; one that finds the receive thread
  // in an idle look ends that look instead of waiting it out.
  void lock();
  void unlock();
  int maxPacketSize() const { return maxPacketSize_; }

  int nextID();
  int expectedID();
  void resetID(bool mark);

  int send(int channel, const Bytes& data, int id);
  bool recv(const std::vector<int>& channels, Bytes& data, int timeout, bool& ack, int& frameId, int& channel,
            bool reinitCheck);
  bool recv(int channel, Bytes& data, int timeout, bool& ack, int& frameId, bool reinitCheck);
  Bytes read(int timeout);
  // Appends `count` bytes of a frame, unstuffed; each wait for the port may
  // last `timeout` ms.
  void readUnstuffed(Bytes& frame, size_t count, int timeout);

  int pack(int channel, const Bytes& data, Bytes& frame, int id);
  static Bytes stuff(const Bytes& bytes);
  static unsigned char crc(const unsigned char* bytes, size_t length);
  int write(const Bytes& bytes);

  void setSystemCallback(int channel, ITransportDataCallback* listener);

  void onReboot();
  // What a restart of the register makes the device forget (its table of
  // checked marking codes); installed by the device object.
  void setRebootHook(std::function<void()> hook) { rebootHook_ = std::move(hook); }

  const Quen50Timings& timings() const { return timings_; }
  // Safe on a running link: the receive thread reads the waits under the I/O
  // lock, all but its idle look, which reads a copy of its own.
  void setTimings(const Quen50Timings& timings);

  // While a sensitive exchange runs, frame dumps are not written.
  bool isSensitive() const { return sensitiveDepth_ > 0; }
  class SensitiveScope {
   public:
    SensitiveScope(Quen50LowTransport* link, bool on) : link_(on ? link : nullptr) {
      if (link_) ++link_->sensitiveDepth_;
    }
    ~SensitiveScope() {
      if (link_) --link_->sensitiveDepth_;
    }
    SensitiveScope(const SensitiveScope&) = delete;
    SensitiveScope& operator=(const SensitiveScope&) = delete;

   private:
    Quen50LowTransport* link_;
  };

  int hostFrameCounter() const { return hostCounter_; }

 private:
  void dispatch(int channel, const Bytes& data);
  void notifyReinit();

  std::unique_ptr<Ports::AbstractPort> port_;
  std::atomic<int> hostCounter_{0x1F};
  int deviceCounter_ = 0x1F;
  unsigned char hostAddress_ = 1;
  std::map<int, ITransportDataCallback*> listeners_;
  // Guards the listener table against the receive thread's dispatch; held
  // during a listener call, so a removed listener is never called afterwards.
  std::recursive_mutex listenersMutex_;
  std::unique_ptr<Utils::Threading::Mutex> ioMutex_;
  std::unique_ptr<Utils::Threading::Mutex> sendMutex_;
  std::unique_ptr<Utils::Threading::Thread> pollThread_;
  // Callers waiting for the I/O lock; the receive thread leaves it to them.
  std::atomic<int> waitingCallers_{0};
  // The port kept bytes of the device's in its buffer when the I/O lock was
  // last released: the receive thread looks at once instead of watching.
  std::atomic<bool> bufferedInput_{false};
  std::atomic<bool> needsReinit_{false};
  std::atomic<bool> integrityControl_{true};
  std::atomic<bool> activationWanted_{false};
  std::atomic<bool> active_{false};
  std::atomic<bool> disconnected_{false};
  std::atomic<bool> idsJustReset_{false};
  Quen50FiscalPrinter* owner_;
  std::atomic<int> maxPacketSize_{512};
  std::atomic<int> sensitiveDepth_{0};
  std::function<void()> rebootHook_;
  Quen50Timings timings_;
  std::atomic<int> pollWindow_{Quen50Timings().pollWindow};
};

}  // namespace Plix10::FiscalPrinter::Quen
