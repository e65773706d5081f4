/*
 * Checks the way from USB settings to a started device without hardware. The fake device's two
 * callbacks join the port's transfers to the simulated register, and the handle picks the detector
 * through the model table, so the binding has to be registered before the handle is reset. The
 * callbacks hold the register by reference, which is why it is declared first and outlives them.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "driver/frame/fiscal_printer_handle.h"
#include "driver/logging/log_capture_test_util.h"
#include "driver/ports/usb/fake_usb_device_test_util.h"
#include "driver/ports/usb/usb_test_tree_test_util.h"
#include "driver/protocol5/link/link_test_support.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/link/quen_protocol_detector.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/startup_commands.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

// A handle set to USB reaches a simulated register through the register's
// USB port: the device node found in a temporary tree, the scripted USB
// device passing the bulk transfers to the simulator.
TEST(DetectorUsbTest, HandleOpensTheRegisterThroughItsUsbPort) {
  P5Sim::Register reg;
  for (int channel : {0xC3, 0xC5, 0xC9}) {
    reg.setHandler(channel, [](const P5Sim::Bytes& command) { return P5Sim::echoWithModel(command); });
  }
  auto usb = std::make_shared<Ports::Testing::FakeUsbDevice>();
  usb->peerWrite = [&reg](const unsigned char* bytes, int count) { reg.feed(bytes, static_cast<size_t>(count)); };
  usb->peerRead = [&reg](unsigned char* buffer, int size, unsigned int timeout) {
    // With the last argument false, the read waits for data up to its timeout instead of returning
    // at once.
    return reg.take(buffer, size, static_cast<int>(timeout), false);
  };
  Ports::Testing::FakeUsbBackend backend(usb);
  Ports::Testing::UsbTestTree tree;
  // The last two arguments are the bus and address, 1 and 9, that the fake device must be opened
  // with below.
  const std::string node = tree.addDevice("1-4", 0x2912, 0x0005, 1, 9);

  Settings settings;
  settings.Port = kPortUsb;
  settings.UsbDevicePath = std::wstring(node.begin(), node.end());
  settings.LibraryPath = L"/opt/plix10/lib";
  registerQuenProtocolDetector();
  FiscalPrinterHandle handle(false);
  handle.reset(settings);

  // Starts after reset, so the interface line found below was written by open.
  LogTest::LogCapture log;
  handle.open();
  EXPECT_TRUE(handle.isOpened());
  EXPECT_TRUE(
      log.contains(L"Интерфейс USB: " + settings.UsbDevicePath + L" (library /opt/plix10/lib)", "FiscalPrinter"));
  EXPECT_EQ(usb->lastBus, 1);
  EXPECT_EQ(usb->lastAddress, 9);
  EXPECT_EQ(usb->count("reset"), 1);

  auto* device = dynamic_cast<Quen50FiscalPrinter*>(handle.detector()->fiscalPrinter());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->getPortType(), 1);
  // A full round trip over the fake transfers: 01; returns behind the two bytes "00".
  EXPECT_EQ(LinkTest::hex(device->fiscal()->query({'0', '1', ';'}, 2000, 0)), "30 30 30 31 3B");

  handle.close();
  EXPECT_EQ(usb->count("close"), 1);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
