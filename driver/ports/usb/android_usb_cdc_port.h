// The register's USB connection: a CDC-ACM serial link on the CDC data
// interface, bytes moved by bulk transfers through a receive buffer. One
// transfer runs at a time; a writer that waits for the lock makes the next
// read step aside, so a command goes out between two polls of the link.
#pragma once

#include <atomic>

#include "driver/ports/usb/android_usb_port.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::Ports {

class AndroidUsbCdcPort : public AndroidUsbPort {
 public:
  static constexpr int kDataInterfaceClass = 0x0A;
  static constexpr int kReadChunk = 128;

  void open() override;
  int write(const unsigned char* data, int size) override;
  int read(unsigned char* buffer, int size) override;
  void purge(bool flag) override;

 protected:
  bool checkInterface(const UsbInterfaceDescriptor& descriptor) const override;

 private:
  void setLineCoding();

  Utils::CmdBuf received_;
  std::atomic<bool> writerWaiting_{false};
};

}  // namespace Plix10::Ports
