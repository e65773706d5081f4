// The online updater's worker: on its thread "UPDATER", a round every few
// seconds registers the register with the update server, keeps a firmware
// the server offers in the cache folder, and asks the device to install it
// when the server says so. It reaches the device only through
// IUpdaterBackend. Made stopped; nothing but the device starts it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/ports/tcp_port.h"
#include "driver/protocol5/startup/updater_backend.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter::Quen {

// More than this from the server ends the round: a firmware in Base64 is a
// few MiB, and a server that never stops must not fill the memory.
inline constexpr size_t kMaxUpdaterAnswerBytes = 96u << 20;

class UpdaterWorker final : public Utils::Threading::Routine {
 public:
  explicit UpdaterWorker(IUpdaterBackend* backend, int roundPauseMs = 5000);
  // Stops a running worker: deleting a thread object does not.
  ~UpdaterWorker();
  UpdaterWorker(const UpdaterWorker&) = delete;
  UpdaterWorker& operator=(const UpdaterWorker&) = delete;

  // Starts a stopped worker (a round at once, then one after each pause);
  // nothing when it runs.
  void start();
  // Asks the thread to stop and waits for the round in progress.
  void stop();
  bool isRunning() const;
  void thread_routine() override;

  bool isNeedUpdateFW(const std::wstring& serial) const;
  bool getFW(const std::wstring& serial, std::vector<uint8_t>& image) const;
  // The status reports; none fails: an error is only logged.
  void startUpdate(const std::wstring& serial);
  void sendUpdateStatus(const std::wstring& serial, double progress, const std::wstring& message);
  void finishUpdate(bool error, const std::wstring& serial, const std::wstring& message);

  // A connection to the server, owned by the caller; error 2 without a host.
  static std::unique_ptr<Ports::TcpPort> connect();
  // One request; the connection (made here when none is given) is closed
  // and deleted. The status, -1 without a host, 0 without a status line;
  // `answer` holds the body of a complete 200 or 201 answer, else nothing.
  static int post(const std::string& path, const std::string& body, std::string& answer,
                  std::unique_ptr<Ports::TcpPort> connection = nullptr, size_t maxAnswerBytes = kMaxUpdaterAnswerBytes);
  void setMaxAnswerBytes(size_t bytes) { maxAnswerBytes_ = bytes; }

 private:
  void round();
  void report(const std::string& body);

  std::unique_ptr<Utils::Threading::Thread> thread_;
  IUpdaterBackend* backend_;
  int roundPauseMs_;
  size_t maxAnswerBytes_ = kMaxUpdaterAnswerBytes;
};

}  // namespace Plix10::FiscalPrinter::Quen
