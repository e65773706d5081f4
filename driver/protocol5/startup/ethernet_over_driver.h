// The driver's end of the network relay: a register without a network of
// its own opens TCP connections through it. Records on link channel 0xC4
// are cut from the stream, carried out by the relay's thread "EOT" and
// answered through the link; the connections are four socket slots.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "driver/protocol5/link/transport_listeners.h"
#include "driver/protocol5/settings/network_relay.h"
#include "driver/protocol5/startup/e2u_tlv.h"
#include "driver/protocol5/startup/ethernet_over_driver_socket.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter::Quen {

// The relay's pauses; tests shorten them.
struct RelayTimings {
  int passPauseMs = 5;
  int unconfirmedDelayMs = 100;
  int confirmedDelayMs = 50;
  int waitStepMs = 10;
  int silenceMs = 0;  // 0: by the model (30000 ms, 5000 ms for model 94)
  int sendTimeoutMs = TcpWorker::kSendTimeoutMs;
};

class EthernetOverDriver : public Utils::Threading::Routine,
                           public ITransportDataCallback,
                           public NetworkRelay,
                           public RelaySender {
 public:
  static constexpr const char* TAG = "EthernetOverTransport";
  static constexpr const char* TAG_DEBUG_INFO = "DeviceDebug";
  static constexpr int kChannel = 0xC4;
  static constexpr uint8_t kVersion = 3;
  // A register that keeps sending to a stopped relay must not grow memory
  // without end: beyond this many unprocessed bytes the rest is dropped
  // (the next start drops them all anyway).
  static constexpr size_t kStoppedBacklogBound = 64 * 1024;

  EthernetOverDriver(OnTransportDataListener* sender, int model, const RelayTimings& timings = {});
  virtual ~EthernetOverDriver();

  void thread_routine() override;
  void onDataReceived(const std::vector<unsigned char>& data) override;
  void onTransportReinit() override;

  void start() override;
  void stop() override;
  bool isStarted() const override { return !thread_->isStopped(); }
  bool isVersionCheckPending() const override { return needCheckVersion(); }
  bool needCheckVersion() const { return versionUnconfirmed_; }

  // Run first when the relay is deleted: the owner takes it off the link,
  // so that no frame reaches a relay that is gone.
  void setOnDestroy(std::function<void()> hook) { onDestroy_ = std::move(hook); }

  void reset();
  void appendTlv(const E2U_TLV& record);
  void send(const E2U_TLV& record) override;

 private:
  bool recv(E2U_TLV& record);
  void process(const E2U_TLV& record);
  void logReceived(const E2U_TLV& record);
  void logDeviceExchange(const Utils::CmdBuf& value);
  EthernetOverDriverSocket& slotOf(uint8_t command);

  RelayTimings timings_;
  std::unique_ptr<Utils::Threading::Thread> thread_;
  std::array<std::unique_ptr<EthernetOverDriverSocket>, 4> sockets_;
  std::atomic<bool> stopped_{true};
  std::atomic<bool> versionUnconfirmed_{true};
  int delay_ = 100;
  int silence_ = 0;
  OnTransportDataListener* sender_;
  std::mutex receiveLock_;
  std::mutex sendLock_;
  std::mutex queueLock_;
  std::vector<uint8_t> received_;
  std::vector<E2U_TLV> queued_;
  int timeout_;
  bool backlogDropped_ = false;  // guarded by receiveLock_
  std::function<void()> onDestroy_;
};

}  // namespace Plix10::FiscalPrinter::Quen
