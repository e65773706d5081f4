// The relay's test fixtures: a fake link that keeps every record the relay
// hands over, the register's records as bytes, and short pass timings.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "driver/ports/ports_test_support.h"
#include "driver/protocol5/startup/ethernet_over_driver.h"

namespace Plix10::FiscalPrinter::Quen::RelayTest {

using Bytes = std::vector<uint8_t>;
using Ports::Testing::Listener;
using Ports::Testing::receiveExactly;
using Ports::Testing::sendAll;

inline constexpr auto kDeadline = std::chrono::seconds(20);

inline Utils::CmdBuf buf(const std::string& text) {
  return Utils::CmdBuf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
inline Bytes record(uint8_t command, const std::string& value = {}) { return E2U_TLV(command, buf(value)).encode(); }
inline std::string text(const Utils::CmdBuf& value) { return std::string(value.begin(), value.end()); }

// The link as the relay sees it: records every record handed over.
class FakeLink : public OnTransportDataListener {
 public:
  void onTransportDataReady(int channel, const Bytes& data) override {
    std::lock_guard<std::mutex> guard(mutex_);
    channels_.push_back(channel);
    Bytes stream = data;
    E2U_TLV taken;
    while (takeE2uRecord(stream, taken)) records_.push_back(taken);
    changed_.notify_all();
  }
  std::vector<E2U_TLV> records() {
    std::lock_guard<std::mutex> guard(mutex_);
    return records_;
  }
  int count(uint8_t command) {
    std::lock_guard<std::mutex> guard(mutex_);
    int n = 0;
    for (const auto& r : records_) n += r.command == command;
    return n;
  }
  bool waitUntil(const std::function<bool(const std::vector<E2U_TLV>&)>& done) {
    // Also re-checked on a short beat: some conditions are the relay's
    // state, which changes without a record.
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done(records_)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
  }
  bool waitCount(uint8_t command, int n) {
    return waitUntil([&](const std::vector<E2U_TLV>& all) {
      int seen = 0;
      for (const auto& r : all) seen += r.command == command;
      return seen >= n;
    });
  }
  void clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    records_.clear();
  }
  std::vector<int> channels() {
    std::lock_guard<std::mutex> guard(mutex_);
    return channels_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<E2U_TLV> records_;
  std::vector<int> channels_;
};

// A peer whose reads give up after the tests' deadline instead of hanging.
inline int acceptBounded(Listener& server) {
  const int peer = server.accept();
  timeval bound{20, 0};
  setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
  return peer;
}

inline RelayTimings quick() {
  RelayTimings timings;
  timings.unconfirmedDelayMs = 20;
  timings.confirmedDelayMs = 10;
  timings.waitStepMs = 5;
  return timings;
}

}  // namespace Plix10::FiscalPrinter::Quen::RelayTest
