#include "driver/protocol5/link/printer_callback.h"

#include "driver/logging/logger.h"

namespace Plix10::FiscalPrinter::Quen {

namespace {
constexpr unsigned char kLine = 0x00;
constexpr unsigned char kEndOfBlock = 0x01;
}  // namespace

PrinterCallback::PrinterCallback(OnTransportDataListener* listener, const std::string& threadName)
    : thread_(Utils::Threading::Thread::create(this, threadName)),
      listener_(listener),
      mutex_(Utils::Threading::Mutex::create()) {}

PrinterCallback::~PrinterCallback() { stop(); }

void PrinterCallback::start() {
  {
    // The link may deliver a frame on another thread at the same moment;
    // the reset must not cut into a block being assembled.
    Utils::Threading::ScopedMutex guard(mutex_);
    lines_.clear();
    lineCount_ = 0;
  }
  if (thread_->isStopped()) thread_->start(100, -1);
}

void PrinterCallback::stop() {
  if (!thread_->isStopped()) thread_->stop();
}

void PrinterCallback::onTransportReinit() {
  stop();
  start();
}

void PrinterCallback::onDataReceived(const std::vector<unsigned char>& data) {
  Utils::Threading::ScopedMutex guard(mutex_);
  if (data.size() < 2) return;
  log_dmp_info(TAG, L"data", data.data(), static_cast<int>(data.size()), static_cast<int>(data.size()));
  if (data[0] == kLine) {
    // The second byte is the length of the line that follows it.
    if (data[1] != data.size() - 2) return;
    // Each line goes in front: the block ends up last line first.
    lines_.insert(0, data.data() + 2, data.size() - 2);
    ++lineCount_;
  } else if (data[0] == kEndOfBlock) {
    if (lineCount_ < 1) return;
    const int width = static_cast<int>(lines_.size() / static_cast<uint32_t>(lineCount_)) * 8;
    const int count = lineCount_;
    // Emptied before the hook so that a throwing hook cannot leave the old
    // block in front of the next one.
    Utils::CmdBuf block;
    std::swap(block, lines_);
    lineCount_ = 0;
    onImageReceived(width, count, block);
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
