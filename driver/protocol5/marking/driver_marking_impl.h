// The engine of a register whose fiscal storage checks codes while the
// driver carries its requests to the marking server. A waited-for check
// travels in a SendFuture of its own; a request nobody waits for joins a
// queue that the worker "TKM" delivers in the background.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "driver/ports/tcp_port.h"
#include "driver/protocol5/marking/marking_exchange_settings.h"
#include "driver/protocol5/marking/marking_impl.h"
#include "driver/protocol5/marking/send_future.h"
#include "driver/utils/threading/mutex.h"
#include "driver/utils/threading/thread.h"

namespace Plix10::FiscalPrinter::Quen {

class DriverMarkingImpl : public IMarkingImpl, public Utils::Threading::Routine {
 public:
  enum State { kIdle = 0, kSent = 1, kQueued = 2, kNotSent = 3, kOffline = 4 };

  DriverMarkingImpl(Quen50FiscalPrinter& printer, const std::wstring& serverHost, int serverPortNumber,
                    const std::wstring& fnSerial, const MarkingExchangeSettings& exchange);
  // Stops the worker and the request's thread, closing their connections
  // so that a read in progress ends at once.
  ~DriverMarkingImpl() override;

  void beginValidation(uint32_t codeType, const Utils::CmdBuf& code, bool waitForResult, bool skipServer,
                       uint32_t tag91Position, uint32_t tag92Position, const std::vector<Utils::TLV>& tlvs,
                       uint32_t& validationResult, uint32_t& offlineValidationError, int timeout,
                       bool notFormRequest) override;
  void cancelValidation() override;
  void getValidationStatus(bool& ready, bool& requestSent, uint32_t& onlineValidationError,
                           uint32_t& onlineValidationResult, std::vector<Utils::TLV>& answerTlvs) override;
  void accept(uint32_t& acceptResult) override;
  void decline() override;
  bool checkValidationsReady() const override;
  void clearValidationResult() override;
  void endValidations() override;
  void pingMarkingServer() override {}
  void getMarkingServerStatus(bool& ready, uint32_t& errorCode, uint32_t& responseTime) override;

  // One pass of the worker: delivers the queue from its head.
  void thread_routine() override;
  void cancel() override;

  int state() const { return state_; }
  const MarkingExchangeSettings& exchangeSettings() const { return exchange_; }
  static constexpr int kWorkerPauseMs = 55;

 private:
  // The register's storage session for marking commands; its answer is
  // not used.
  void openStorageSession();
  void acceptOrDecline(bool accepted, uint32_t* acceptResult);
  void startWorker();
  // The delay after a failed pass, cut short when the worker is stopped.
  void pauseWorker() const;

  Quen50FiscalPrinter& printer_;
  std::deque<Utils::CmdBuf> queue_;
  std::unique_ptr<Utils::Threading::Mutex> mutex_{Utils::Threading::Mutex::create()};
  const std::wstring fnSerial_;
  const std::wstring serverHost_;
  const int serverPortNumber_;
  const MarkingExchangeSettings exchange_;
  std::unique_ptr<Ports::TcpPort> workerPort_;
  std::unique_ptr<SendFuture> future_;
  std::unique_ptr<Utils::Threading::Thread> worker_;
  uint32_t offlineResult_ = 0;
  int state_ = kIdle;
  bool statusTaken_ = false;
};

}  // namespace Plix10::FiscalPrinter::Quen
