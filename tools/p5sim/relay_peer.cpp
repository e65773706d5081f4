/*
 * Collects what the driver sends on the relay channel and lets tests wait for it or send records
 * back. The handler set in the constructor appends each frame's bytes to a buffer, moves whole
 * records into the stored list and wakes the waiters. One mutex guards the buffer, the list and
 * the answer switch, while sending does not take it.
 */
#include "tools/p5sim/relay_peer.h"

#include <chrono>

namespace P5Sim {
namespace {

constexpr uint8_t kVersionRequest = 0x01;
constexpr uint8_t kVersionAnswer = 0x40;

}  // namespace

// The handler captures this, so the destructor has to remove it, and the register must outlive the
// peer.
RelayPeer::RelayPeer(Register& reg, uint8_t version) : reg_(reg), version_(version) {
  reg_.setStreamHandler(kRelayChannel, [this](const Bytes& data) { return onFrame(data); });
}

RelayPeer::~RelayPeer() { reg_.setStreamHandler(kRelayChannel, nullptr); }

void RelayPeer::setAnswersVersion(bool answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  answersVersion_ = answers;
}

// Runs under the register's lock: the answer goes back as the reply frame.
Bytes RelayPeer::onFrame(const Bytes& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The rest of a half record waits here for the next frame: 03, then 00 01, then 00 completes one
  // record at the second frame and another at the third.
  pending_.insert(pending_.end(), data.begin(), data.end());
  std::vector<RelayRecord> answers;
  for (RelayRecord& record : takeRelayRecords(pending_)) {
    if (record.command == kVersionRequest && answersVersion_) answers.push_back({kVersionAnswer, {version_}});
    records_.push_back(std::move(record));
  }
  changed_.notify_all();
  return encodeRelayRecords(answers);
}

void RelayPeer::send(const std::vector<RelayRecord>& records, const std::vector<size_t>& cuts) {
  for (const Bytes& piece : splitRelayStream(encodeRelayRecords(records), cuts))
    if (!piece.empty()) reg_.sendUnsolicited(kRelayChannel, piece);
}

std::vector<RelayRecord> RelayPeer::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

size_t RelayPeer::count(uint8_t command) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const RelayRecord& record : records_) n += record.command == command;
  return n;
}

void RelayPeer::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A half record in pending_ survives, so its later bytes still complete it.
  records_.clear();
}

// The condition runs with mutex_ held, so it must not call records() or count(), which lock it
// again. It is tested before the first wait, so records already stored count.
bool RelayPeer::waitFor(const std::function<bool(const std::vector<RelayRecord>&)>& done, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(records_); });
}

bool RelayPeer::waitForCount(uint8_t command, size_t count, int timeoutMs) const {
  return waitFor(
      [&](const std::vector<RelayRecord>& all) {
        size_t n = 0;
        for (const RelayRecord& record : all) n += record.command == command;
        return n >= count;
      },
      timeoutMs);
}

}  // namespace P5Sim
