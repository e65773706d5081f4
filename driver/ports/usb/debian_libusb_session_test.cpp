#include <gtest/gtest.h>

#include "driver/ports/ports_test_support.h"
#include "driver/ports/usb/android_usb_cdc_port.h"
#include "driver/ports/usb/usb_test_tree_test_util.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {
namespace {

// The real libusb of this system, started without scanning the bus, given a
// descriptor of a plain file: wrapping it fails, so no device is found.
TEST(DebianLibusbSessionTest, ADescriptorThatIsNoUsbDeviceFindsNoDevice) {
  Testing::UsbTestTree tree;
  tree.addDevice("1-1", 0x2912, 0x0005, 1, 5);
  Testing::LogCapture log;
  AndroidUsbCdcPort port;
  port.setVidPid(0x2912, 0xFFFF);
  int code = 0;
  try {
    port.open();
  } catch (const Utils::Exception& e) {
    code = e.code();
  }
  EXPECT_EQ(code, 4);
  EXPECT_TRUE(log.contains(L"Не удалось найти устройство 2912:FFFF", "USB"));
  EXPECT_FALSE(log.contains(L"Ошибка инициализации libusb"));
  EXPECT_FALSE(port.isOpened());
}

}  // namespace
}  // namespace Plix10::Ports
