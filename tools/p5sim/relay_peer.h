// The register's end of the network relay: it keeps every record the
// driver sends on channel 0xC4, answers the driver's version request with
// its own version (unless told to stay silent), and sends the register's
// records as unsolicited frames, whole or split at chosen points.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "tools/p5sim/register.h"
#include "tools/p5sim/relay_records.h"

namespace P5Sim {

class RelayPeer {
 public:
  explicit RelayPeer(Register& reg, uint8_t version = 3);
  ~RelayPeer();
  RelayPeer(const RelayPeer&) = delete;
  RelayPeer& operator=(const RelayPeer&) = delete;

  // Whether the driver's version request (0x01) is answered with 0x40.
  void setAnswersVersion(bool answers);

  // The register's records, in one frame or cut at `cuts` into several.
  void send(const std::vector<RelayRecord>& records, const std::vector<size_t>& cuts = {});

  // The driver's records in arrival order.
  std::vector<RelayRecord> records() const;
  size_t count(uint8_t command) const;
  void clear();
  // Waits until `done` holds for the driver's records; false at the deadline.
  bool waitFor(const std::function<bool(const std::vector<RelayRecord>&)>& done, int timeoutMs) const;
  bool waitForCount(uint8_t command, size_t count, int timeoutMs) const;

 private:
  Bytes onFrame(const Bytes& data);

  Register& reg_;
  const uint8_t version_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool answersVersion_ = true;
  Bytes pending_;
  std::vector<RelayRecord> records_;
};

}  // namespace P5Sim
