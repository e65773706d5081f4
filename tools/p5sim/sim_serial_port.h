// A serial port whose line is the simulated register: it reports itself as
// serial, records what the device does to the port (close, rate, open), and
// can be made to reach the register only at one rate, as a real line does
// after the register changed its speed.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "driver/ports/serial_port.h"
#include "tools/p5sim/sim_port.h"

namespace P5Sim {

class SimSerialPort : public Plix10::Ports::SerialPort {
 public:
  SimSerialPort(Register& reg, std::vector<std::string>& events) : line_(reg, true), events_(events) {}
  int subtype() const override { return 0; }
  void open() override {
    events_.push_back("open");
    line_.open();
  }
  void close() override {
    events_.push_back("close");
    line_.close();
  }
  bool isOpened() const override { return line_.isOpened(); }
  void setBaudRate(libplix_baudrate rate) override {
    events_.push_back("rate " + std::to_string(rate));
    SerialPort::setBaudRate(rate);
  }
  // 0: every rate reaches the register.
  void answerOnlyAt(int rate) { onlyRate_ = rate; }
  int write(const unsigned char* data, int size) override {
    // At a wrong rate the register hears noise and keeps silent.
    if (onlyRate_ != 0 && baudRate() != onlyRate_) return size;
    return line_.write(data, size);
  }
  int read(unsigned char* buffer, int size) override { return line_.read(buffer, size); }
  void purge(bool flag) override { line_.purge(flag); }
  void setWaitTimeouts(int timeout, int interval, int multiplier) override {
    line_.setWaitTimeouts(timeout, interval, multiplier);
  }
  void setReturnIfNoData(bool flag) override { line_.setReturnIfNoData(flag); }
  void interruptIdleWait() override { line_.interruptIdleWait(); }
  bool waitReadable(int ms) override { return line_.waitReadable(ms); }
  bool hasBufferedInput() const override { return line_.hasBufferedInput(); }
  bool isWithIntegrityControl() const override { return true; }
  void applyWaitTimeouts() override { line_.applyWaitTimeouts(); }

 private:
  SimPort line_;
  std::vector<std::string>& events_;
  std::atomic<int> onlyRate_{0};
};

}  // namespace P5Sim
