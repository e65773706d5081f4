// A port that hands every call to another port, which it owns. A subclass
// steps in where it watches or changes one call, as the link's tests and
// benchmarks do with the register's port.
#pragma once

#include <memory>

#include "driver/ports/abstract_port.h"

namespace Plix10::Ports {

class ForwardingPort : public AbstractPort {
 public:
  // The inner port must not be null, as its type is read for the base class before inner_ is set.
  // Ownership passes here, so the caller must not delete it.
  explicit ForwardingPort(AbstractPort* inner) : AbstractPort(inner->type()), inner_(inner) {}

  int subtype() const override { return inner_->subtype(); }
  void open() override { inner_->open(); }
  void close() override { inner_->close(); }
  bool isOpened() const override { return inner_->isOpened(); }
  // The values are stored in this port's base as well as passed on, so both ports hold the same
  // settings.
  void setWaitTimeouts(int timeout, int interval, int multiplier) override {
    setTimeout(timeout);
    setInterval(interval);
    setMultiplier(multiplier);
    inner_->setWaitTimeouts(timeout, interval, multiplier);
  }
  int write(const unsigned char* data, int size) override { return inner_->write(data, size); }
  int read(unsigned char* buffer, int size) override { return inner_->read(buffer, size); }
  void purge(bool flag) override { inner_->purge(flag); }
  void setReturnIfNoData(bool flag) override {
    // The qualified call reaches the base's version; an unqualified one would call this override
    // again without end.
    AbstractPort::setReturnIfNoData(flag);
    inner_->setReturnIfNoData(flag);
  }
  bool isWithIntegrityControl() const override { return inner_->isWithIntegrityControl(); }
  void setAutoReconnect(bool flag) override {
    AbstractPort::setAutoReconnect(flag);
    inner_->setAutoReconnect(flag);
  }
  void applyWaitTimeouts() override { inner_->applyWaitTimeouts(); }
  void interruptIdleWait() override { inner_->interruptIdleWait(); }
  void wakeForClose() override { inner_->wakeForClose(); }
  bool waitReadable(int ms) override { return inner_->waitReadable(ms); }
  bool hasBufferedInput() const override { return inner_->hasBufferedInput(); }
  void watchSensitiveExchanges(const std::atomic<int>* depth) override {
    // Both ports receive the same counter, so they watch one depth.
    AbstractPort::watchSensitiveExchanges(depth);
    inner_->watchSensitiveExchanges(depth);
  }

 private:
  // The inner port is deleted together with this one.
  std::unique_ptr<AbstractPort> inner_;
};

}  // namespace Plix10::Ports
