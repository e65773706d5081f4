// One TCP connection of a relay slot: the plain TCP port and a thread that
// reads the server's bytes into a buffer until the register asks for them.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "driver/ports/tcp_port.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter::Quen {

class TcpWorker : public Utils::Threading::Routine {
 public:
  static constexpr const char* TAG = "EthernetOverTransport.Ofd";
  // Above this many waiting bytes the worker stops reading, so that TCP's
  // own flow control holds a server back that sends faster than the
  // register takes; nothing is dropped.
  static constexpr size_t kReceiveBound = 1024 * 1024;
  // A server that stops reading must not stall the relay's thread: a write
  // that cannot finish within this time counts as a failed write.
  static constexpr int kSendTimeoutMs = 30000;

  class OnConnectionLostListener {
   public:
    virtual void onConnectionLost(int slot) = 0;

   protected:
    ~OnConnectionLostListener() = default;
  };

  TcpWorker(int id, OnConnectionLostListener* listener, int sendTimeoutMs = kSendTimeoutMs,
            size_t receiveBound = kReceiveBound);
  virtual ~TcpWorker();

  void thread_routine() override;

  // Throws the driver's error 2 when the connection cannot be made.
  void open(const std::wstring& host, int port);
  void close();
  Utils::CmdBuf read(size_t n);
  // -1 when not connected; otherwise the number of bytes given, also when
  // the write failed (the loss is reported to the listener).
  int write(const Utils::CmdBuf& bytes);
  bool hasData();
  size_t waiting();
  bool isOpened() const { return opened_; }
  void clearBuffer();

 private:
  const int id_;
  const size_t receiveBound_;
  std::unique_ptr<Ports::TcpPort> port_;
  std::unique_ptr<Utils::Threading::Thread> thread_;
  std::mutex mutex_;
  OnConnectionLostListener* listener_;
  Utils::CmdBuf received_;
  std::atomic<bool> opened_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> writeFailed_{false};
};

}  // namespace Plix10::FiscalPrinter::Quen
