#include "driver/protocol5/startup/tcp_worker.h"

#include <algorithm>
#include <string>

#include "driver/logging/logger.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int kReadChunk = 128;
constexpr int kStepPauseMs = 50;

// The relay carries the register's fiscal documents and its marking- and
// keys-server exchanges: the log shows how much went, never what.
void logTraffic(const wchar_t* direction, int slot, size_t length) {
  Logger& log = Logger::instance();
  if (!log.isEnabled(TcpWorker::TAG, Logger::Level::Debug)) return;
  log.debug(TcpWorker::TAG, L"%ls NET%d | %d", direction, slot + 1, static_cast<int>(length));
}

}  // namespace

TcpWorker::TcpWorker(int id, OnConnectionLostListener* listener, int sendTimeoutMs, size_t receiveBound)
    : id_(id),
      receiveBound_(receiveBound),
      port_(Ports::TcpPort::create(false, TAG)),
      thread_(Utils::Threading::Thread::create(this, "EOTTCP" + std::to_string(id + 1))),
      listener_(listener) {
  port_->setLog(false);
  port_->setSendTimeout(sendTimeoutMs);
}

TcpWorker::~TcpWorker() { close(); }

void TcpWorker::open(const std::wstring& host, int port) {
  clearBuffer();
  port_->setHost(host);
  port_->setPort(port);
  port_->setWaitTimeouts(100, 100, 0);
  try {
    port_->open();  // a failure is the port's driver error 2
  } catch (...) {
    port_->close();
    throw;
  }
  writeFailed_ = false;
  opened_ = true;
  closing_ = false;
  thread_->stop();  // joins a reading thread that a loss ended
  thread_->start(kStepPauseMs, -1);
}

void TcpWorker::close() {
  opened_ = false;
  closing_ = true;
  port_->interruptIdleWait();  // a read waiting for the server ends at once
  thread_->stop();
  port_->close();
  clearBuffer();
}

Utils::CmdBuf TcpWorker::read(size_t n) {
  std::lock_guard<std::mutex> guard(mutex_);
  const size_t count = std::min<size_t>(n, received_.size());
  Utils::CmdBuf taken = received_.left(count);
  received_.remove(0, count);
  return taken;
}

int TcpWorker::write(const Utils::CmdBuf& bytes) {
  if (!port_->isOpened()) return -1;
  // After a failed write the connection is lost; what follows until the
  // slot closes it would only wait out the send bound again.
  if (writeFailed_) return static_cast<int>(bytes.size());
  logTraffic(L"-->", id_, bytes.size());
  const int written = port_->write(bytes.data(), static_cast<int>(bytes.size()));
  if (written < 0) {
    writeFailed_ = true;
    if (opened_) listener_->onConnectionLost(id_);
  }
  return static_cast<int>(bytes.size());
}

bool TcpWorker::hasData() {
  std::lock_guard<std::mutex> guard(mutex_);
  return !received_.empty();
}

size_t TcpWorker::waiting() {
  std::lock_guard<std::mutex> guard(mutex_);
  return received_.size();
}

void TcpWorker::clearBuffer() {
  std::lock_guard<std::mutex> guard(mutex_);
  received_.clear();
}

void TcpWorker::thread_routine() {
  if (closing_) {
    thread_->requestStop();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (received_.size() >= receiveBound_) return;  // let the server wait
  }
  unsigned char chunk[kReadChunk];
  const int count = port_->read(chunk, kReadChunk);
  if (count < 0) {
    thread_->requestStop();
    if (opened_) listener_->onConnectionLost(id_);
    return;
  }
  if (count == 0) return;
  std::lock_guard<std::mutex> guard(mutex_);
  received_.append(chunk, static_cast<size_t>(count));
  logTraffic(L"<--", id_, static_cast<size_t>(count));
}

}  // namespace Plix10::FiscalPrinter::Quen
