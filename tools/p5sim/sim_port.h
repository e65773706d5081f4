// An in-process port to the simulated register: what the driver writes goes
// straight to the register, what the register sends is read back with the
// port's wait settings.
#pragma once

#include <atomic>

#include "driver/ports/abstract_port.h"
#include "tools/p5sim/register.h"

namespace P5Sim {

class SimPort : public Plix10::Ports::AbstractPort {
 public:
  // integrity: false behaves like a serial line (the driver asks for
  // acknowledgements).
  explicit SimPort(Register& reg, bool integrity = true);

  int subtype() const override { return 0; }
  void open() override;
  void close() override { opened_ = false; }
  bool isOpened() const override { return opened_; }
  int write(const unsigned char* data, int size) override;
  int read(unsigned char* buffer, int size) override;
  void purge(bool) override {}
  bool isWithIntegrityControl() const override { return integrity_; }
  void applyWaitTimeouts() override {}

  // Faults of the port itself.
  void failNextOpens(int count) { failingOpens_ = count; }
  void setMaxWriteChunk(int bytes) { maxWriteChunk_ = bytes; }
  void failNextWrite() { failWrite_ = true; }
  int opens() const { return opens_; }

 private:
  Register& register_;
  bool integrity_;
  std::atomic<bool> opened_{false};
  std::atomic<int> failingOpens_{0};
  std::atomic<int> maxWriteChunk_{0};
  std::atomic<bool> failWrite_{false};
  std::atomic<int> opens_{0};
};

}  // namespace P5Sim
