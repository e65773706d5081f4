// Settings of a serial port: device file and line parameters.
#pragma once

#include <string>

#include "driver/ports/abstract_port.h"

namespace Plix10::Ports {

// Holds the device path and line parameters of a serial port for a platform class to derive from.
// The setters here only store a value, and the getters hand back what was stored. The fields are
// private, so a derived class that overrides a setter must still call the base one, or the getter
// keeps returning the old value.
class SerialPort : public AbstractPort {
 public:
  static constexpr const char* TAG = "COM";

  SerialPort() : AbstractPort(LIBPLIX_PORT_COM) {}

  // A new platform serial port, owned by the caller.
  static SerialPort* create();

  virtual void setFileName(const std::wstring& fileName) { fileName_ = fileName; }
  virtual void setBaudRate(libplix_baudrate baudRate) { baudRate_ = baudRate; }
  virtual void setBits(libplix_bits bits) { bits_ = bits; }
  virtual void setParity(libplix_parity parity) { parity_ = parity; }
  virtual void setStopBits(libplix_stopbits stopBits) { stopBits_ = stopBits; }

  const std::wstring& fileName() const { return fileName_; }
  libplix_baudrate baudRate() const { return baudRate_; }
  libplix_bits bits() const { return bits_; }
  libplix_parity parity() const { return parity_; }
  libplix_stopbits stopBits() const { return stopBits_; }

 private:
  std::wstring fileName_;
  // Until a setter runs, the line is 115200 baud, 8 data bits, no parity, one stop bit.
  libplix_baudrate baudRate_ = LIBPLIX_PORT_BR_115200;
  libplix_bits bits_ = LIBPLIX_PORT_BITS_8;
  libplix_parity parity_ = LIBPLIX_PORT_PARITY_NO;
  libplix_stopbits stopBits_ = LIBPLIX_PORT_SB_1;
};

}  // namespace Plix10::Ports
