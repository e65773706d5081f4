// One of the relay's four socket slots: what the register asked for (host,
// port, how many bytes it takes next, whether outgoing data is held back),
// and a thread that connects and feeds the server's bytes to the register
// as its flow control allows.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "driver/protocol5/startup/e2u_tlv.h"
#include "driver/protocol5/startup/tcp_worker.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter::Quen {

// The side of the relay a slot reports through.
class RelaySender {
 public:
  virtual void send(const E2U_TLV& record) = 0;

 protected:
  ~RelaySender() = default;
};

class EthernetOverDriverSocket : public Utils::Threading::Routine, public TcpWorker::OnConnectionLostListener {
 public:
  static constexpr const char* TAG = "EthernetOverTransport";

  EthernetOverDriverSocket(int slot, RelaySender* owner, int sendTimeoutMs = TcpWorker::kSendTimeoutMs);
  virtual ~EthernetOverDriverSocket();

  void thread_routine() override;
  void onConnectionLost(int slot) override;

  void reset();
  void start();
  void stop();
  bool isStarted() const { return !thread_->isStopped(); }
  // Opens a packet request and, when data waits, sends it at once: the
  // take and the send are one step under the slot's lock, so a closed
  // state never overtakes the data before it.
  void setTxPacketSize(int n);
  void setWorkerPort(int port);
  void connect(const std::wstring& host);
  void close();
  void write(const Utils::CmdBuf& bytes);
  void useBuffering(bool on);

 private:
  void sendState(bool connected);
  void writeToWorker(const Utils::CmdBuf& bytes);
  void sendPacket();
  // A slot with nothing to do (no connect asked, no packet request open,
  // no loss to report) sleeps until one of those comes instead of waking
  // every step: an idle relay costs next to nothing.
  void wake();
  void waitWhileIdle();

  RelaySender* owner_;
  std::unique_ptr<Utils::Threading::Thread> thread_;
  TcpWorker worker_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> stopAcknowledged_{false};
  int txPacketSize_ = 0;
  // Set by the worker's thread on a loss; the slot's thread reports the
  // closed state once the data before it went to the register.
  std::atomic<bool> closePending_{false};
  bool connectRequested_ = false;
  int tcpPort_ = 0;
  std::wstring host_;
  std::recursive_mutex mutex_;
  const int slot_;
  bool buffering_ = false;
  Utils::CmdBuf heldBack_;
  std::mutex wakeMutex_;
  std::condition_variable wakeUp_;
  bool woken_ = false;  // guarded by wakeMutex_
};

}  // namespace Plix10::FiscalPrinter::Quen
