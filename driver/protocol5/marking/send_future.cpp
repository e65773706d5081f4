/*
 * Runs one exchange with the marking server and hands the answer to the fiscal storage, repeating
 * the whole of it after a failure. run loops over attempt and closes the port between tries; pause
 * spaces them out. The cancel flag and the port are shared with the thread that cancels, which is
 * why the flag is looked at around each step that can take long.
 */
#include "driver/protocol5/marking/send_future.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/marking/marking_server_exchange.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {

constexpr uint8_t kFnServerAnswer = 0xB6;
constexpr int kPauseSliceMs = 10;

}  // namespace

SendFuture::SendFuture(const SendFutureParams& params)
    : Future(params, "FKM"),
      port_(makeMarkingServerPort(params.serverHost, params.serverPortNumber, params.exchange)) {}

SendFuture::~SendFuture() { cancelThread(); }

void SendFuture::cancel() {
  // The flag first: a thread between two waits sees it before the next one;
  // a thread in a wait is woken and closes the port itself.
  Future::cancel();
  port_->interruptIdleWait();
}

Utils::CmdBuf SendFuture::run(const SendFutureParams& params) {
  for (int attemptNumber = 0;; ++attemptNumber) {
    try {
      return attempt(params);
    } catch (const std::exception&) {
      port_->close();
      // The retries come on top of the first attempt: with 2, attempts 0, 1 and 2 run and the
      // third failure is passed on. After a cancel the failure is passed on at once.
      if (attemptNumber >= params.exchange.retries || isCancelled()) throw;
    }
    // If a cancel cuts the pause short, the next attempt throws at its first check, before it
    // opens the port.
    pause(params.exchange.retryDelay);
  }
}

Utils::CmdBuf SendFuture::attempt(const SendFutureParams& params) {
  if (isCancelled()) throw Utils::Exception(LIBPLIX_ERROR_OFD_EXCHANGE, L"Не удалось отправить запрос о КМ в ИСМ");
  port_->open();
  // A cancel may arrive while the port is being opened; without this second look the request would
  // still go out.
  if (isCancelled()) throw Utils::Exception(LIBPLIX_ERROR_OFD_EXCHANGE, L"Не удалось отправить запрос о КМ в ИСМ");
  sendMarkingPacket(*port_, params.packet);
  const Utils::CmdBuf header = readMarkingHeader(*port_);
  const Utils::CmdBuf body = readMarkingBody(*port_, header);
  // Part of the attempt, so a storage command that throws also has the exchange repeated from the
  // opening of the port on.
  Utils::CmdBuf result = params.printer->runFNCommand(kFnServerAnswer, body, params.exchange.responseTimeout);
  port_->close();
  return result;
}

void SendFuture::pause(int milliseconds) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!isCancelled() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPauseSliceMs));
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
