/*
 * Passes records from the link's callback to the log through a queue guarded by queueMutex_.
 * Starting also asks the register for the stream, while stopping only ends the worker.
 */
#include "driver/protocol5/link/quen50_logger.h"

#include "driver/logging/logger.h"

namespace Plix10::FiscalPrinter::Quen {

Quen50Logger::Quen50Logger(OnTransportDataListener* sender, const std::wstring& label)
    : sender_(sender),
      worker_(Utils::Threading::Thread::create(this, "P50LOG")),
      queueMutex_(Utils::Threading::Mutex::create()),
      label_(label) {}

// The worker runs thread_routine on this object, so it must end before the queue and mutex go.
Quen50Logger::~Quen50Logger() { stop(); }

void Quen50Logger::start() {
  worker_->start(100, -1);
  sender_->onTransportDataReady(0xF5, {0x01});
  Logger::instance().info(TAG_DEBUG_INFO, L"Start logger for (%ls)", label_.c_str());
}

void Quen50Logger::stop() {
  // Makes repeated stops harmless and keeps them out of the log.
  if (worker_->isStopped()) return;
  worker_->stop();
  Logger::instance().info(TAG_DEBUG_INFO, L"Stop logger for (%ls)", label_.c_str());
}

void Quen50Logger::onTransportReinit() {
  // The restart sends the 0x01 request again.
  stop();
  start();
}

void Quen50Logger::onDataReceived(const std::vector<unsigned char>& data) {
  Utils::Threading::ScopedMutex guard(queueMutex_);
  queue_.push_back(data);
}

void Quen50Logger::thread_routine() {
  Utils::Threading::ScopedMutex guard(queueMutex_);
  const std::wstring title = L"(" + label_ + L")";
  while (!queue_.empty()) {
    const auto& record = queue_.front();
    log_dmp_info(TAG_DEBUG_INFO, title, record.data(), static_cast<int>(record.size()),
                 static_cast<int>(record.size()));
    // record refers to the front entry, so it is removed only after the dump.
    queue_.pop_front();
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
