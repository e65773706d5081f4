// Carries a fiscal storage's request for new marking-check keys to the
// keys server and brings the answer back: one run on its own thread, a
// fixed 30-byte header each way, and a result record for the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "driver/ports/tcp_port.h"
#include "driver/utils/cmd_buf.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter::Ofd {

struct FnmKeysUpdateResult {
  int code = 0;  // the driver's error code; 0 is success
  std::wstring text;
  Utils::CmdBuf answer;
};

// The exchange's waits, and what it runs on: tests shorten the waits, and
// may refuse the thread or watch the port.
struct FnmKeysTimings {
  int connectMs = 15000;
  int headerWaitMs = 15000;
  int answerWaitMs = 30000;  // once the header is in
  // Null: the platform's thread.
  std::function<Utils::Threading::Thread*(Utils::Threading::Routine*, const std::string&)> makeThread;
  // Null: the TCP port itself. Otherwise it takes the port and answers the
  // port the exchange uses, which owns it.
  std::function<Ports::AbstractPort*(Ports::AbstractPort*)> wrapPort;
};

class FnmKeysUpdater : public Utils::Threading::Routine {
 public:
  static constexpr const char* TAG = "FiscalPrinter.Ofd";
  static constexpr size_t kHeaderSize = 30;

  // Starts the exchange; the caller joins it and then deletes the updater.
  static std::unique_ptr<FnmKeysUpdater> start(const std::wstring& host, uint16_t port, const std::wstring& fnSerial,
                                               const Utils::CmdBuf& request, const FnmKeysTimings& timings = {});

  // A thread the system refuses leaves the failure as the result.
  FnmKeysUpdater(const std::wstring& host, uint16_t port, const std::wstring& fnSerial, const Utils::CmdBuf& request,
                 const FnmKeysTimings& timings = {});
  virtual ~FnmKeysUpdater();
  FnmKeysUpdater(const FnmKeysUpdater&) = delete;
  FnmKeysUpdater& operator=(const FnmKeysUpdater&) = delete;

  // Waits for the run to end and gives its result.
  FnmKeysUpdateResult join();
  void thread_routine() override;

  // The header and the storage's request, as the keys server takes them.
  static Utils::CmdBuf formPacket(const std::wstring& fnSerial, const Utils::CmdBuf& request);

 private:
  void exchange();

  const FnmKeysTimings timings_;
  std::unique_ptr<Utils::Threading::Thread> thread_;
  int code_ = 0;
  std::wstring text_;
  Utils::CmdBuf answer_;
  std::unique_ptr<Ports::AbstractPort> port_;
  Utils::CmdBuf packet_;
};

}  // namespace Plix10::FiscalPrinter::Ofd
