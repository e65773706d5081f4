// The link of one handle to the local assistant program on 127.0.0.1:6400.
// The driver is the TCP client; the program asks, one JSON request at a
// time, and may take the register away from the application for a while
// (the driver lock). Every loss of the program, every failed step and the
// link's stop give the lock back, and so does a ping watch when the program
// stops pinging. Only a program of root or of this process's own user is
// talked to: to anything else the link behaves as if nothing listened.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "driver/background/assistant_requests.h"
#include "driver/background/request_framing.h"
#include "driver/frame/handle_background.h"
#include "driver/ports/tcp_port.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter::Assistant {

class AssistantRoutine : public AssistantLink, public Utils::Threading::Routine {
 public:
  static constexpr const wchar_t* kHost = L"127.0.0.1";
  static constexpr int kPort = 6400;
  static constexpr int kStepMs = 2000;
  static constexpr int kConnectionTimeoutMs = 2000;
  static constexpr int kReadTimeoutMs = 300;
  static constexpr int kReadIntervalMs = 100;
  static constexpr uint32_t kPingTimeoutMs = 5000;
  static constexpr int kReadBytes = 1024;

  AssistantRoutine(FiscalPrinterHandle& handle, bool ownHandle);
  ~AssistantRoutine() override;

  void thread_routine() override;
  // Ends the link: stops the thread (a blocked read or connect returns at
  // once) and gives the lock back. From the thread that destroys the handle.
  void cancel() override;

  bool isRunning() const { return started_; }

  // Test seam: the pause between steps of links started from now on;
  // 0 restores kStepMs.
  static void setStepForTesting(int milliseconds);
  // Test seam: the program's port for links started from now on, so that a
  // test's stand-in listens on a port of its own; 0 restores kPort.
  static void setPortForTesting(int port);

 private:
  void start();
  void step();
  void connect();
  bool peerIsTrusted() const;
  void pingWatch();
  void closePort(bool logClosing);
  void releaseLock();
  // The pause after a step; cancel ends it at once, so that a handle goes
  // without waiting out a slice of the pause.
  void waitForNextStep();

  FiscalPrinterHandle& handle_;
  const bool ownHandle_;
  std::unique_ptr<Utils::Threading::Thread> thread_;
  std::unique_ptr<Ports::TcpPort> port_;
  RequestFraming framing_;
  std::atomic<uint32_t> lastPing_{0};
  AssistantRequests requests_;
  bool started_ = false;
  int stepMs_ = kStepMs;
  int portNumber_ = kPort;
  std::atomic<bool> cancelled_{false};
  std::mutex pauseMutex_;
  std::condition_variable pauseEnded_;
  bool stopping_ = false;  // guarded by pauseMutex_
};

}  // namespace Plix10::FiscalPrinter::Assistant
