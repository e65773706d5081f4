/*
 * Carries one TCP connection for the relay. The relay's thread leaves requests in the fields under
 * mutex_ and wakes the slot's thread, which does the slow connecting, passes on received data and
 * reports a lost connection. Data flows to the register by allowance: it names a packet size, and
 * one data record uses that up. Writes go straight to the worker unless buffering holds them back.
 */
#include "driver/protocol5/startup/ethernet_over_driver_socket.h"

#include <chrono>
#include <exception>
#include <string>

#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int kStepPauseMs = 5;
constexpr int kIdleWaitMs = 100;
constexpr uint8_t kConnectState = 0x10;
constexpr uint8_t kData = 0x20;

}  // namespace

EthernetOverDriverSocket::EthernetOverDriverSocket(int slot, RelaySender* owner, int sendTimeoutMs)
    : owner_(owner),
      thread_(Utils::Threading::Thread::create(this, "SOCK" + std::to_string(slot))),
      worker_(slot, this, sendTimeoutMs),
      slot_(slot) {
  reset();
}

EthernetOverDriverSocket::~EthernetOverDriverSocket() { stop(); }

// The command carries the slot in its low bits: slot 2 reports as 0x12, with 1 for connected and 0
// for not.
void EthernetOverDriverSocket::sendState(bool connected) {
  Utils::CmdBuf value;
  value.push_back(connected ? 1 : 0);
  owner_->send(E2U_TLV(static_cast<uint8_t>(kConnectState + slot_), value));
}

void EthernetOverDriverSocket::reset() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  txPacketSize_ = 0;
  closePending_ = false;
  connectRequested_ = false;
  tcpPort_ = 0;
  heldBack_.clear();
  worker_.close();
  buffering_ = false;
}

void EthernetOverDriverSocket::start() {
  stopRequested_ = false;
  thread_->stop();  // joins a thread that an error ended
  thread_->start(kStepPauseMs, -1);
}

void EthernetOverDriverSocket::stop() {
  // Set before wake(), because the idle wait tests this flag; the thread then leaves without
  // sitting out its 100 ms.
  stopRequested_ = true;
  stopAcknowledged_ = false;
  wake();
  // The step in progress ends before the worker goes, so that no connect
  // of the slot's thread reopens it behind our back.
  thread_->requestStop();
  thread_->stop();
  worker_.close();
}

// The caller holds mutex_. One record uses up the whole allowance however few bytes it carries,
// while an empty read leaves it standing for a later pass.
void EthernetOverDriverSocket::sendPacket() {
  const Utils::CmdBuf bytes = worker_.read(static_cast<size_t>(txPacketSize_));
  if (bytes.empty()) return;
  txPacketSize_ = 0;
  owner_->send(E2U_TLV(static_cast<uint8_t>(kData + slot_), bytes));
}

void EthernetOverDriverSocket::setTxPacketSize(int n) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  txPacketSize_ = n;
  sendPacket();
  // Nothing was there to send: the slot's thread takes over and tries again in its passes until
  // data comes.
  if (txPacketSize_ > 0) wake();
}

void EthernetOverDriverSocket::setWorkerPort(int port) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  tcpPort_ = port;
}

// Only notes the request. A second one before the thread picks it up replaces the host, and a
// single connect follows.
void EthernetOverDriverSocket::connect(const std::wstring& host) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  host_ = host;
  connectRequested_ = true;
  wake();
}

void EthernetOverDriverSocket::close() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  worker_.close();
  closePending_ = false;  // after the close: the worker's thread reports nothing more
}

void EthernetOverDriverSocket::writeToWorker(const Utils::CmdBuf& bytes) {
  if (worker_.write(bytes) < 0) sendState(false);
}

void EthernetOverDriverSocket::write(const Utils::CmdBuf& bytes) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (buffering_) {
    heldBack_.append(bytes);
    return;
  }
  writeToWorker(bytes);
}

void EthernetOverDriverSocket::useBuffering(bool on) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (on) {
    buffering_ = true;
    return;
  }
  // Held bytes go out in one write, in the order they came. The lock keeps a newer write from
  // overtaking them.
  if (!heldBack_.empty()) writeToWorker(heldBack_);
  heldBack_.clear();
  buffering_ = false;
}

// Sets a flag and takes no mutex_, which close() holds while it closes the worker. The slot's
// thread reports the loss later, once the remaining data is delivered.
void EthernetOverDriverSocket::onConnectionLost(int) {
  closePending_ = true;
  wake();
}

void EthernetOverDriverSocket::wake() {
  {
    std::lock_guard<std::mutex> guard(wakeMutex_);
    // Remembered under the lock, so a wake that comes just before the wait begins is not lost.
    woken_ = true;
  }
  wakeUp_.notify_one();
}

void EthernetOverDriverSocket::waitWhileIdle() {
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Open work skips the wait altogether. The lock is released before sleeping, so the relay's
    // calls are not held up.
    if (connectRequested_ || txPacketSize_ > 0 || closePending_) return;
  }
  std::unique_lock<std::mutex> lock(wakeMutex_);
  wakeUp_.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs), [this] { return woken_ || stopRequested_.load(); });
  woken_ = false;
}

void EthernetOverDriverSocket::thread_routine() {
  Logger& log = Logger::instance();
  try {
    if (stopRequested_) {
      stopAcknowledged_ = true;
      return;
    }
    waitWhileIdle();
    // Asked again because the stop may have come during the wait; no new connection may be opened
    // then.
    if (stopRequested_) {
      stopAcknowledged_ = true;
      return;
    }
    std::wstring host;
    int port = 0;
    bool connectNow = false;
    {
      std::lock_guard<std::recursive_mutex> guard(mutex_);
      // Taken and cleared under the lock, while the connect below runs without it: a slow host
      // does not block the relay's thread. A request that arrives meanwhile is kept for the next
      // pass.
      connectNow = connectRequested_;
      connectRequested_ = false;
      host = host_;
      port = tcpPort_;
    }
    if (connectNow) {
      worker_.close();
      // Cleared between closing the old connection and opening the new one, or the old loss would
      // close the new connection below.
      closePending_ = false;
      log.info(TAG, L"[Сокет %d] Подключение к %ls:%d...", slot_, host.c_str(), port);
      // A failed connect is an ordinary answer to the register, state 0, and does not end the
      // slot's thread.
      try {
        worker_.open(host, port);
        log.info(TAG, L"[Сокет %d] Успешно подключено к %ls:%d", slot_, host.c_str(), port);
        sendState(true);
      } catch (...) {
        log.error(TAG, L"[Сокет %d] Ошибка подключения к %ls:%d", slot_, host.c_str(), port);
        sendState(false);
      }
    }
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (txPacketSize_ > 0) sendPacket();
    // The loss is held back while the worker still has data, so the register can fetch the rest
    // before it hears of the close.
    if (closePending_ && !worker_.hasData()) {
      sendState(false);
      closePending_ = false;
      worker_.close();
    }
  } catch (const std::exception& error) {
    log.error(TAG, L"Ошибка в потоке EthernetOverTransportSocket %d (%ls)", slot_,
              Utils::Encodings::utf8_to_wstr(error.what()).c_str());
    thread_->requestStop();
  } catch (...) {
    log.error(TAG, L"Неизвестное исключение");
    thread_->requestStop();
  }
}

}  // namespace Plix10::FiscalPrinter::Quen
