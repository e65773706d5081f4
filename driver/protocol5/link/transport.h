// The base of every channel transport: an optional port of its own and the
// device access password, and the request/answer interface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/ports/abstract_port.h"

namespace Plix10::FiscalPrinter {

using Bytes = std::vector<unsigned char>;

class Transport {
 public:
  Transport() = default;
  virtual ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  virtual void open();
  virtual void close();
  virtual Bytes query(const Bytes& command, int timeout, int flags) = 0;
  virtual int lastError() const = 0;
  // Whether an answer starts with the register's two result-code bytes;
  // the light transports return only the data after them.
  virtual bool answerHasResultCode() const { return true; }
  virtual void reset() = 0;

  void setPort(Ports::AbstractPort* port);
  Ports::AbstractPort* port() { return port_.get(); }
  const Ports::AbstractPort* port() const { return port_.get(); }
  Ports::AbstractPort* releasePort() { return port_.release(); }
  bool isOpened() const { return port_ && port_->isOpened(); }

  void setAccessPassword(const std::string& password) { accessPassword_ = password.empty() ? "0" : password; }
  const std::string& accessPassword() const { return accessPassword_; }

 private:
  std::unique_ptr<Ports::AbstractPort> port_;
  std::string accessPassword_;
};

}  // namespace Plix10::FiscalPrinter
