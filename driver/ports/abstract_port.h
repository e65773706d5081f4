// The port interface: every byte the driver exchanges with a register or a
// TCP endpoint goes through one of these. Wait settings are stored here and
// each platform port turns them into its own waiting (applyWaitTimeouts).
#pragma once

#include <atomic>

#include "driver/ports/port_types.h"

namespace Plix10::Ports {

class AbstractPort {
 public:
  explicit AbstractPort(libplix_port type) : type_(type) {}
  virtual ~AbstractPort() = default;
  AbstractPort(const AbstractPort&) = delete;
  AbstractPort& operator=(const AbstractPort&) = delete;

  virtual libplix_port type() const { return type_; }
  virtual int subtype() const = 0;
  virtual void open() = 0;
  virtual void close() = 0;
  virtual bool isOpened() const = 0;
  virtual void setWaitTimeouts(int timeout, int interval, int multiplier);
  // All bytes written: size; failure: -1.
  virtual int write(const unsigned char* data, int size) = 0;
  // 0..size bytes; 0 when the wait ended without data; -1 for a lost connection.
  virtual int read(unsigned char* buffer, int size) = 0;
  virtual void purge(bool flag) = 0;
  virtual void setReturnIfNoData(bool flag) { returnIfNoData_ = flag; }
  // Ends the wait of a read in return-if-no-data mode at once, as if no data
  // came (that read, or the next one if none is waiting): lets another thread
  // that needs the port take it from an idle look without waiting it out.
  // Safe from any thread; ports that cannot do it wait their time out.
  virtual void interruptIdleWait() {}
  // Ends at once an open or read that another thread is blocked in, and each
  // one it starts after, as a lost connection, until the port is next closed.
  // It closes nothing: a descriptor taken from under the thread that waits on
  // it could be reused meanwhile for another file. The owner stops that
  // thread first, then closes the port. Safe from any thread; ports that
  // cannot end a wait early let it run out its time.
  virtual void wakeForClose() {}
  // Waits up to `ms` until the device may have sent something, reading
  // nothing, or until interruptIdleWait: lets a thread watch an idle port
  // without holding it. False: nothing came. Ports that cannot tell answer
  // true at once and leave the look to their read. Safe from any thread.
  virtual bool waitReadable(int ms) {
    (void)ms;
    return true;
  }
  // Bytes already taken from the device wait in the port's own buffer; asked
  // only by the thread that reads.
  virtual bool hasBufferedInput() const { return false; }
  virtual bool isWithIntegrityControl() const = 0;
  virtual void setAutoReconnect(bool flag) { autoReconnect_ = flag; }
  virtual void applyWaitTimeouts() = 0;

  // The owner's count of running exchanges whose data must stay out of the
  // log; while it is above 0 the port writes no byte dump. The counter
  // outlives the port (its owner owns the port).
  virtual void watchSensitiveExchanges(const std::atomic<int>* depth) { sensitiveDepth_ = depth; }
  bool dumpsBytes() const { return !sensitiveDepth_ || sensitiveDepth_->load(std::memory_order_relaxed) == 0; }

  int timeout() const { return timeout_; }
  int interval() const { return interval_; }
  int multiplier() const { return multiplier_; }
  bool returnIfNoData() const { return returnIfNoData_; }
  bool autoReconnect() const { return autoReconnect_; }
  // Store only; an open port keeps its waiting until applyWaitTimeouts.
  void setTimeout(int timeout) { timeout_ = timeout; }
  void setInterval(int interval) { interval_ = interval; }
  void setMultiplier(int multiplier) { multiplier_ = multiplier; }

 private:
  libplix_port type_;
  int timeout_ = 100;
  int interval_ = 0;
  int multiplier_ = 0;
  bool returnIfNoData_ = false;
  bool autoReconnect_ = true;
  const std::atomic<int>* sensitiveDepth_ = nullptr;
};

}  // namespace Plix10::Ports
