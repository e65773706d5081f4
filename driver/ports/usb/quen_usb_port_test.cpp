/*
 * Drives the register's USB port against a scripted USB device and a temporary device tree, so no
 * hardware is needed. The fixture builds a fresh fake device, tree and port for each test. Tests
 * script result codes on the device, call the port, then compare the transfers and events the
 * device recorded. They cover the sequence after opening, errors during it, the single reconnect
 * on a failed write, and settings passed down to the link.
 */
#include "driver/ports/usb/quen_usb_port.h"

#include <thread>

#include <gtest/gtest.h>

#include "driver/ports/ports_test_support.h"
#include "driver/ports/usb/fake_usb_device_test_util.h"
#include "driver/ports/usb/usb_test_tree_test_util.h"
#include "driver/ports/usb/usb_timings.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using Ports::Testing::ControlTransfer;
using Ports::Testing::FakeUsbDevice;

class QuenUsbPortTest : public ::testing::Test {
 protected:
  QuenUsbPortTest() : backend(device) {
    // Dividing by 50 turns the 1000 ms transfer timeout into 20 and the 10000 ms clearing timeout
    // into 200.
    Ports::setUsbTimings(Ports::UsbTimings::scaled(50));
    node = tree.addDevice("1-1", 0x2912, 0x0005, 1, 5);
  }
  // The timings are process-wide, so without this later tests in the same process would inherit
  // the scaled ones.
  ~QuenUsbPortTest() override { Ports::setUsbTimings(Ports::UsbTimings()); }

  std::shared_ptr<FakeUsbDevice> device = std::make_shared<FakeUsbDevice>();
  Ports::Testing::FakeUsbBackend backend;
  Ports::Testing::UsbTestTree tree;
  std::string node;
  Ports::Testing::LogCapture log;
  // Declared last, so the port is destroyed first, while the backend and the tree still exist.
  std::unique_ptr<QuenUsbPort> port{QuenUsbPort::create()};
};

TEST_F(QuenUsbPortTest, OpenSetsTheLineClearsInThenOutAndResetsTheDevice) {
  port->setDevicePath(L"auto");
  port->open();
  EXPECT_TRUE(port->isOpened());
  EXPECT_EQ(port->type(), LIBPLIX_PORT_USB);
  EXPECT_EQ(device->askedVid, 0x2912);
  EXPECT_EQ(device->askedPid, 0xFFFF);
  // The line coding starts with the speed in little-endian order: 00 C2 01 00 is 0x0001C200,
  // 115200 baud; the final 8 is the data bits.
  const std::vector<ControlTransfer> expected = {
      {0x21, 0x20, 0, 1, {0x00, 0xC2, 0x01, 0x00, 0, 0, 8}, 1000 / 50},
      {0x02, 1, 0, 0x81, {}, 10000 / 50},
      {0x02, 1, 0, 0x02, {}, 10000 / 50},
  };
  EXPECT_EQ(device->controls, expected);
  const std::vector<std::string> events = device->eventList();
  EXPECT_EQ(events.back(), "reset");
}

TEST_F(QuenUsbPortTest, ASettingsPathStillAsksForTheRegistersIds) {
  const std::string other = tree.addDevice("2-1", 0x2912, 0x0007, 2, 9);
  port->setDevicePath(std::wstring(other.begin(), other.end()));
  port->open();
  EXPECT_EQ(device->lastBus, 2);
  EXPECT_EQ(device->lastAddress, 9);
  EXPECT_EQ(device->askedVid, 0x2912);
  EXPECT_EQ(device->askedPid, 0xFFFF);
}

TEST_F(QuenUsbPortTest, FailedClearingIsLoggedAndTheOpenGoesOn) {
  // The 0 answers the line coding request, and each -9 fails one endpoint clearing, hence two log
  // lines.
  device->controlResults = {0, -9, -9};
  device->resetResult = -4;
  port->open();
  EXPECT_TRUE(port->isOpened());
  EXPECT_EQ(log.count(L"control transfer error - -9"), 2);
}

TEST_F(QuenUsbPortTest, InnerOpenErrorsPassUnchanged) {
  device->claimResult = -6;
  try {
    port->open();
    FAIL() << "opened";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 3);
  }
  EXPECT_FALSE(port->isOpened());
  EXPECT_EQ(device->count("reset"), 0);
}

TEST_F(QuenUsbPortTest, AFailedWriteReopensOnceWhenAutoReconnectIsOn) {
  port->setAutoReconnect(true);
  port->open();
  // Only the first bulk write fails; the retry after the reopen delivers the bytes, so they are
  // recorded once.
  device->queueOut({-4, "", 0});
  const unsigned char command[2] = {0x02, 0x03};
  EXPECT_EQ(port->write(command, 2), 2);
  EXPECT_EQ(device->writtenBytes(), std::string("\x02\x03"));
  EXPECT_EQ(device->count("open"), 2);
  EXPECT_EQ(device->count("reset"), 2);
  EXPECT_TRUE(port->isOpened());

  // Failing twice: the second result.
  device->queueOut({-4, "", 0});
  device->queueOut({-1, "", 0});
  // The two queued failures use up the first attempt and its one retry.
  EXPECT_EQ(port->write(command, 2), -1);
}

TEST_F(QuenUsbPortTest, AFailedWriteClosesThePortWhenAutoReconnectIsOff) {
  port->setAutoReconnect(false);
  port->open();
  device->queueOut({-4, "", 0});
  const unsigned char command[1] = {0x02};
  EXPECT_EQ(port->write(command, 1), -1);
  EXPECT_FALSE(port->isOpened());
  EXPECT_EQ(device->count("open"), 1);
  EXPECT_TRUE(log.contains(L"Автоматическое восстановление связи запрещено...", "USB"));
}

TEST_F(QuenUsbPortTest, AReopenThatFailsPassesItsErrorToTheWriter) {
  // Auto-reconnect is left at its default here, and the write still tries to reopen.
  port->open();
  device->queueOut({-4, "", 0});
  device->deviceFound = false;  // unplugged for good
  const unsigned char command[1] = {0x02};
  try {
    port->write(command, 1);
    FAIL() << "written";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 4);
  }
}

TEST_F(QuenUsbPortTest, WaitTimeoutsAndReturnIfNoDataReachTheLink) {
  port->setWaitTimeouts(40, 7, 3);
  port->setReturnIfNoData(true);
  EXPECT_EQ(port->link().timeout(), 40);
  EXPECT_EQ(port->link().interval(), 7);
  EXPECT_EQ(port->link().multiplier(), 3);
  EXPECT_TRUE(port->link().returnIfNoData());
  unsigned char buffer[2];
  EXPECT_EQ(port->read(buffer, 2), -1) << "no handle";
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
