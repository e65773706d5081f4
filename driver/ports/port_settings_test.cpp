/*
 * Pins what the USB, serial, TCP and ICMP ports report before any connection exists, and which
 * classes their factories return on POSIX. No test calls open on a real port. A USB subclass with
 * inert I/O counts the calls of applyWaitTimeouts, which separates setters that only store a value
 * from the one that also applies it. The factories are checked with dynamic_cast, and Bluetooth by
 * the exception its creation raises.
 */
#include <memory>

#include <gtest/gtest.h>

#include "driver/ports/bluetooth_port.h"
#include "driver/ports/icmp_port.h"
#include "driver/ports/port_factory.h"
#include "driver/ports/posix_fast_tcp_port.h"
#include "driver/ports/posix_serial_port.h"
#include "driver/ports/posix_tcp_port.h"
#include "driver/ports/usb_port.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {
namespace {

// Counts how often the waiting is re-applied.
class CountingUsbPort : public UsbPort {
 public:
  int applied = 0;
  void open() override {}
  void close() override {}
  bool isOpened() const override { return false; }
  int write(const unsigned char*, int) override { return -1; }
  int read(unsigned char*, int) override { return 0; }
  void purge(bool) override {}
  bool isWithIntegrityControl() const override { return true; }
  // The base class's setWaitTimeouts ends up in this override, so the counter shows whether new
  // values were pushed towards the device.
  void applyWaitTimeouts() override { ++applied; }
  int controlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, unsigned char*, uint16_t, unsigned int) override {
    return -1;
  }
  void resetDevice() override {}
};

// Neither port is touched after construction, so a changed initial value in a base class shows up
// here.
TEST(PortSettings, DefaultsOfANewPort) {
  CountingUsbPort usb;
  EXPECT_EQ(usb.timeout(), 100);
  EXPECT_EQ(usb.interval(), 0);
  EXPECT_EQ(usb.multiplier(), 0);
  EXPECT_FALSE(usb.returnIfNoData());
  EXPECT_TRUE(usb.autoReconnect());
  EXPECT_EQ(usb.type(), LIBPLIX_PORT_USB);
  EXPECT_EQ(usb.subtype(), 0);
  EXPECT_EQ(usb.endpointIn(), 0xFF);
  EXPECT_EQ(usb.endpointOut(), 0xFF);
  EXPECT_EQ(usb.usbInterface(), 0);
  EXPECT_EQ(usb.vid(), 0);
  EXPECT_EQ(usb.pid(), 0);

  PosixSerialPort serial;
  EXPECT_EQ(serial.baudRate(), LIBPLIX_PORT_BR_115200);
  EXPECT_EQ(serial.bits(), LIBPLIX_PORT_BITS_8);
  EXPECT_EQ(serial.parity(), LIBPLIX_PORT_PARITY_NO);
  EXPECT_EQ(serial.stopBits(), LIBPLIX_PORT_SB_1);
  EXPECT_TRUE(serial.fileName().empty());
}

TEST(PortSettings, SetTimeoutStoresAndSetWaitTimeoutsApplies) {
  CountingUsbPort port;
  port.setTimeout(5000);
  port.setInterval(7);
  // Two setters have run and the count is still 0: values can be prepared one by one without any
  // effect on an open device.
  EXPECT_EQ(port.applied, 0);
  // The arguments are timeout, interval and multiplier; three different numbers make a swapped
  // pair visible below.
  port.setWaitTimeouts(300, 100, 2);
  EXPECT_EQ(port.applied, 1);
  EXPECT_EQ(port.timeout(), 300);
  EXPECT_EQ(port.interval(), 100);
  EXPECT_EQ(port.multiplier(), 2);
}

TEST(PortSettings, UsbAutoPathReadsEmpty) {
  CountingUsbPort port;
  port.setDevicePath(L"auto");
  // The word auto is not kept as a path but reads back as an empty one, while a concrete path
  // comes back unchanged.
  EXPECT_EQ(port.devicePath(), L"");
  port.setDevicePath(L"/dev/bus/usb/001/002");
  EXPECT_EQ(port.devicePath(), L"/dev/bus/usb/001/002");
}

TEST(PortSettings, TcpConnectionTimeoutDefaultsToTenSeconds) {
  PosixTcpPort port("TCP");
  EXPECT_EQ(port.connectionTimeout(), 10000);
  port.setConnectionTimeout(2500);
  EXPECT_EQ(port.connectionTimeout(), 2500);
  // A negative value brings back the default of 10000 ms; it is neither stored nor ignored in
  // favour of the earlier 2500.
  port.setConnectionTimeout(-7);
  EXPECT_EQ(port.connectionTimeout(), 10000);
  EXPECT_TRUE(port.isLog());
  EXPECT_EQ(port.port(), 0);
  EXPECT_TRUE(port.host().empty());
  EXPECT_FALSE(port.isOpened());
}

TEST(PortFactories, MakeThePosixPorts) {
  std::unique_ptr<SerialPort> serial(SerialPort::create());
  EXPECT_NE(dynamic_cast<PosixSerialPort*>(serial.get()), nullptr);
  EXPECT_EQ(serial->type(), LIBPLIX_PORT_COM);
  EXPECT_EQ(serial->subtype(), 4);

  std::unique_ptr<TcpPort> fast(TcpPort::create(true, "TCP"));
  EXPECT_NE(dynamic_cast<PosixFastTcpPort*>(fast.get()), nullptr);
  std::unique_ptr<TcpPort> plain(TcpPort::create(false, "Assistant"));
  EXPECT_NE(dynamic_cast<PosixTcpPort*>(plain.get()), nullptr);
  // The flag must choose between two distinct classes, so the plain port may not pass as the fast
  // one.
  EXPECT_EQ(dynamic_cast<PosixFastTcpPort*>(plain.get()), nullptr);
  for (TcpPort* port : {fast.get(), plain.get()}) {
    EXPECT_EQ(port->type(), LIBPLIX_PORT_TCPIP);
    EXPECT_EQ(port->subtype(), 2);
    EXPECT_TRUE(port->isWithIntegrityControl());
  }
  EXPECT_EQ(plain->tag(), "Assistant");

  std::unique_ptr<IcmpPort> icmp(IcmpPort::create("ICMP"));
  EXPECT_EQ(icmp->tag(), "ICMP");
  EXPECT_TRUE(icmp->isLog());

  try {
    std::unique_ptr<BluetoothPort> bluetooth(BluetoothPort::create());
    // FAIL returns from the test, so this line is reached only when create comes back without
    // throwing.
    FAIL() << "a Bluetooth port without an application context";
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.code(), kErrorInternal);
    EXPECT_TRUE(error.description().empty());
  }
}

}  // namespace
}  // namespace Plix10::Ports
