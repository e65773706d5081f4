// The serial port on a POSIX terminal device: raw mode with the settings'
// line parameters, exclusive use, reads through a receive buffer.
#pragma once

#include <string>

#include "driver/ports/serial_port.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::Ports {

// A bare decimal number n (blanks before it allowed) names /dev/ttyS<n>;
// every other name is the device file itself.
std::wstring convertFileName(const std::wstring& name);

class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort() = default;
  ~PosixSerialPort() override;

  int subtype() const override { return 4; }
  void open() override;
  void close() override;
  bool isOpened() const override { return descriptor_ != -1; }
  int read(unsigned char* buffer, int size) override;
  int write(const unsigned char* data, int size) override;
  void purge(bool flag) override;
  bool isWithIntegrityControl() const override { return false; }
  void applyWaitTimeouts() override;

  // 0 does nothing; EBUSY throws error 3, any other error 4.
  void checkErrno(int error);

 private:
  void releaseDevice();

  int descriptor_ = -1;
  std::string deviceKey_;
  Utils::CmdBuf received_;
};

}  // namespace Plix10::Ports
