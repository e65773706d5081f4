/*
 * Drives the CDC port against a scripted fake device, a temporary device tree and a captured log.
 * Most tests open the port through the fixture, queue answers for the fake's bulk transfers and
 * then compare results, recorded events and log lines. The open tests check the order of the
 * libusb calls and the clean-up after a failure; the later ones cover buffering, timeouts, partial
 * writes, lock sharing between threads and reopening. Timings are set for the whole process, so
 * the fixture shortens them before each test and restores them afterwards.
 */
#include "driver/ports/usb/android_usb_cdc_port.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "driver/ports/ports_test_support.h"
#include "driver/ports/usb/fake_usb_device_test_util.h"
#include "driver/ports/usb/usb_open_failures_test_util.h"
#include "driver/ports/usb/usb_test_tree_test_util.h"
#include "driver/ports/usb/usb_timings.h"
#include "driver/utils/exception.h"

namespace Plix10::Ports {
namespace {

using Testing::BulkAnswer;
using Testing::ControlTransfer;
using Testing::FakeUsbDevice;

constexpr int kVendor = 0x2912;
// The port is asked for this product yet opens a device whose product is 0x0005, so the value
// matches whatever product the vendor has.
constexpr int kAnyProduct = 0xFFFF;

// The fake backend is built from the device in the constructor's initializer list, so device has
// to stay declared before backend. The port is declared last and therefore destroyed first, while
// the backend, tree and log it uses still exist.
class CdcPortTest : public ::testing::Test {
 protected:
  CdcPortTest() : backend(device) {
    // Divides the waits by 50, so a transfer limit of 1000 ms becomes the 20 ms that the line
    // coding check expects.
    setUsbTimings(UsbTimings::scaled(50));
    node = tree.addDevice("1-1", kVendor, 0x0005, 1, 5);
    port.setVidPid(kVendor, kAnyProduct);
  }
  ~CdcPortTest() override { setUsbTimings(UsbTimings()); }

  int openCode() { return Testing::openErrorCode(port); }

  std::shared_ptr<FakeUsbDevice> device = std::make_shared<FakeUsbDevice>();
  Testing::FakeUsbBackend backend;
  Testing::UsbTestTree tree;
  std::string node;
  Testing::LogCapture log;
  AndroidUsbCdcPort port;
};

// Tells which file a descriptor refers to, or gives an empty string when the link cannot be read,
// as for a closed descriptor. readlink adds no terminator, so its length is used.
std::string fdTarget(int fd) {
  char target[4096] = {};
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof(target) - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

TEST_F(CdcPortTest, OpensTheDataInterfaceBehindTheControlInterfaceAndGivesTheKernelDriverBack) {
  // A driver sits on interface 0, where the port's search starts, while the data interface is
  // number 1. The open must therefore detach 0 and claim 1, and the close must attach 0 again.
  device->kernelDriver[0] = 1;
  ASSERT_EQ(openCode(), 0);
  EXPECT_TRUE(port.isOpened());

  // The node found through sysfs, split into root, bus and address.
  EXPECT_EQ(device->events.front(), "init " + tree.devices() + "/bus/usb");
  // The node's path ends in its bus and address, and these must reach libusb as the numbers 1 and
  // 5.
  EXPECT_EQ(device->lastBus, 1);
  EXPECT_EQ(device->lastAddress, 5);
  EXPECT_EQ(fdTarget(device->lastDescriptor), std::filesystem::canonical(node).string());
  EXPECT_EQ(device->askedVid, kVendor);
  EXPECT_EQ(device->askedPid, kAnyProduct);
  EXPECT_TRUE(log.contains(L"Путь к дескриптору USB - " + std::wstring(node.begin(), node.end()), "USB"));

  // The device's own ids replace the ones asked for.
  EXPECT_EQ(port.vid(), kVendor);
  EXPECT_EQ(port.pid(), 0x0005);
  EXPECT_EQ(port.usbInterface(), 1);
  EXPECT_EQ(port.endpointIn(), 0x81);
  EXPECT_EQ(port.endpointOut(), 0x02);
  EXPECT_EQ(device->eventList(), (std::vector<std::string>{"init " + tree.devices() + "/bus/usb", "device", "open",
                                                           "detach 0", "claim 1", "control"}));
  // The rate 115200 goes out low byte first as 00 C2 01 00; the last byte means 8 data bits.
  const ControlTransfer lineCoding{0x21, 0x20, 0, 1, {0x00, 0xC2, 0x01, 0x00, 0, 0, 8}, 1000 / 50};
  EXPECT_EQ(device->controls, std::vector<ControlTransfer>{lineCoding});

  const int descriptor = device->lastDescriptor;
  port.close();
  EXPECT_FALSE(port.isOpened());
  const std::vector<std::string> events = device->eventList();
  // The open left six events, from init to control, so the close begins at index 6. The interface
  // is released before the driver returns, and the context ends last.
  EXPECT_EQ(std::vector<std::string>(events.begin() + 6, events.end()),
            (std::vector<std::string>{"release 1", "attach 0", "close", "exit"}));
  EXPECT_NE(fdTarget(descriptor), std::filesystem::canonical(node).string()) << "the connector closes the node";
}

TEST_F(CdcPortTest, NextOpenLooksFromTheInterfaceFoundBefore) {
  ASSERT_EQ(openCode(), 0);
  port.close();
  // Interface 0 turns into a data interface: the next open still takes 1.
  device->configs[0].second.interfaces[0].altSettings[0].interfaceClass = 0x0A;
  // The search starts at the number the port kept, 1, and never looks at interface 0 again.
  ASSERT_EQ(openCode(), 0);
  EXPECT_EQ(port.usbInterface(), 1);
}

TEST_F(CdcPortTest, EndpointScanTakesTheLaterAddressOfADirectionUntilBothAreKnown) {
  // 0x81 and then 0x83 are taken as the input, 0x04 completes the pair and the scan stops, so 0x85
  // and 0x06 play no part.
  device->configs[0].second.interfaces[1].altSettings[0].endpoints = {0x81, 0x83, 0x04, 0x85, 0x06};
  ASSERT_EQ(openCode(), 0);
  EXPECT_EQ(port.endpointIn(), 0x83);
  EXPECT_EQ(port.endpointOut(), 0x04);
}

TEST_F(CdcPortTest, FallsBackToTheFirstReadableConfiguration) {
  // The active configuration fails and so does index 0, which leaves index 1 as the first that can
  // be read.
  device->activeConfigResult = -5;
  const UsbConfigDescriptor good = device->configs[0].second;
  device->configs = {{-1, {}}, {0, good}};
  ASSERT_EQ(openCode(), 0);
  EXPECT_EQ(port.usbInterface(), 1);
}

// One open on a fresh device and tree, each prepared by the row.
// reachesContext: the row fails after the open has asked for a libusb context
// (a device missing from sysfs is found before it).
void expectOpenFailure(const std::function<void(FakeUsbDevice&, Testing::UsbTestTree&)>& prepare,
                       const std::wstring& line, int code, bool reachesContext) {
  auto fresh = std::make_shared<FakeUsbDevice>();
  Testing::FakeUsbBackend scripted(fresh);
  Testing::UsbTestTree freshTree;
  freshTree.addDevice("1-1", kVendor, 0x0005, 1, 5);
  // The row's change comes after the valid device is in place, so each row breaks just one thing
  // in an otherwise working setup.
  prepare(*fresh, freshTree);
  Testing::LogCapture capture;
  AndroidUsbCdcPort failing;
  failing.setVidPid(kVendor, kAnyProduct);
  EXPECT_EQ(Testing::openErrorCode(failing), code);
  EXPECT_TRUE(capture.contains(line, "USB")) << std::string(line.begin(), line.end());
  EXPECT_FALSE(failing.isOpened());
  // A context the open made is ended before the failure returns; an open
  // that made none ends none.
  const bool contextMade = reachesContext && fresh->initResult == 0;
  const std::vector<std::string> events = fresh->eventList();
  EXPECT_EQ(std::count(events.begin(), events.end(), "exit"), contextMade ? 1 : 0);
  if (contextMade) {
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "exit") << "the context is ended last";
  }
}

TEST_F(CdcPortTest, EveryOpenFailureLogsItsLineThrowsItsCodeAndLeavesThePortClosed) {
  for (const Testing::DeviceOpenFailure& failure : Testing::deviceOpenFailures()) {
    SCOPED_TRACE(failure.name);
    // These failures are scripted on the fake device, so the tree stays whole and each row gets as
    // far as the context.
    expectOpenFailure([&](FakeUsbDevice& d, Testing::UsbTestTree&) { failure.script(d); }, failure.line, failure.code,
                      true);
  }
  const std::wstring notFound = L"Не удалось найти устройство 2912:FFFF";
  SCOPED_TRACE("no device of the vendor in sysfs");
  expectOpenFailure([](FakeUsbDevice&, Testing::UsbTestTree& t) { std::filesystem::remove_all(t.sysfs() + "/1-1"); },
                    notFound, 4, false);
  SCOPED_TRACE("node missing, so no descriptor");
  // The node is looked for after the context is made.
  expectOpenFailure([](FakeUsbDevice&, Testing::UsbTestTree& t) { std::filesystem::remove_all(t.devices() + "/bus"); },
                    notFound, 4, true);
}

// A node the superuser may still open: the permission row needs a connector
// that says no.
class DenyingConnector : public PosixUsbConnector {
 public:
  // The other answers come from the base connector, so the open gets as far as the permission
  // check and fails there.
  bool hasPermission(const UsbDeviceQuery&) override { return false; }
};

TEST_F(CdcPortTest, WithoutPermissionTheOpenFailsWithFour) {
  setUsbDeviceConnectorMaker([] { return std::make_unique<DenyingConnector>(); });
  const int code = openCode();
  // Put back before the checks, since the maker is set outside the fixture and would otherwise
  // serve later tests too.
  setUsbDeviceConnectorMaker({});
  EXPECT_EQ(code, 4);
  EXPECT_TRUE(log.contains(L"Нет прав для работы с устройством 2912:FFFF", "USB"));
  // The permission check stands before the handle is opened, so a refusal must leave no open
  // event.
  EXPECT_EQ(device->count("open"), 0);
}

TEST_F(CdcPortTest, ASettingsPathIsUsedAsGiven) {
  // The second device has another vendor, so reaching bus 2, address 17 shows that the path
  // decides and not the ids.
  const std::string other = tree.addDevice("2-3", 0x1234, 0x0001, 2, 17);
  port.setDevicePath(std::wstring(other.begin(), other.end()));
  ASSERT_EQ(openCode(), 0);
  EXPECT_EQ(device->lastBus, 2);
  EXPECT_EQ(device->lastAddress, 17);
}

TEST_F(CdcPortTest, APathThatEndsInNoNumbersFindsNoDevice) {
  // The first two paths have a single part, "one" is no number, and the minus sign in "-5" is no
  // digit. Each path is turned down before libusb is asked for a device.
  for (const char* path : {"/dev", "relative", "/dev/bus/usb/one/005", "/dev/bus/usb/001/-5"}) {
    port.setDevicePath(std::wstring(path, path + std::strlen(path)));
    EXPECT_EQ(openCode(), 4) << path;
  }
  EXPECT_EQ(device->count("device"), 0);
}

TEST_F(CdcPortTest, ReadsThatOnlyTimeOutGiveWhatCameNeverMinusOne) {
  ASSERT_EQ(openCode(), 0);
  port.setTimeout(40);
  unsigned char buffer[8] = {};
  // With nothing queued the read runs out its 40 ms and gives 0, which a caller can tell from the
  // -1 of a broken link.
  EXPECT_EQ(port.read(buffer, 4), 0);

  device->queueIn({0, "ab"});
  EXPECT_EQ(port.read(buffer, 4), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "ab");

  // A timeout that brought bytes with it still counts the bytes.
  device->queueIn({kUsbErrorTimeout, "cd"});
  EXPECT_EQ(port.read(buffer, 4), 2);
}

TEST_F(CdcPortTest, BytesBeyondTheAskedCountWaitForTheNextReadUnlessPurged) {
  ASSERT_EQ(openCode(), 0);
  port.setTimeout(40);
  device->queueIn({0, "hello"});
  unsigned char buffer[8] = {};
  // One transfer brings five bytes: two go out now, three wait in the buffer. The second read
  // finds them all there, hence the single "bulk in" event.
  ASSERT_EQ(port.read(buffer, 2), 2);
  ASSERT_EQ(port.read(buffer + 2, 3), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");
  EXPECT_EQ(device->count("bulk in"), 1);

  // Purge drops what is still buffered.
  device->queueIn({0, "xyz"});
  ASSERT_EQ(port.read(buffer, 1), 1);
  port.purge(false);
  // "yz" was still buffered after the one-byte read; a result of 0 shows that the purge removed
  // it.
  EXPECT_EQ(port.read(buffer, 2), 0);
}

TEST_F(CdcPortTest, AReadErrorOtherThanTimeoutGivesMinusOne) {
  ASSERT_EQ(openCode(), 0);
  port.setTimeout(40);
  // An error that brings no bytes ends the read at once instead of waiting for the timeout.
  device->queueIn({-1, ""});
  unsigned char buffer[4] = {};
  EXPECT_EQ(port.read(buffer, 4), -1);
  EXPECT_TRUE(log.contains(L"error [-1] while read", "USB"));
}

TEST_F(CdcPortTest, AZeroTimeoutReadIsOneShortLookNotAnEndlessWait) {
  ASSERT_EQ(openCode(), 0);
  port.setTimeout(0);
  unsigned char buffer[4] = {};
  EXPECT_EQ(port.read(buffer, 4), 0);
  // The wait is raised from 0 to 1 ms, and the time is used up after that look, so there is
  // exactly one transfer.
  ASSERT_EQ(device->readTimeouts.size(), 1u);
  EXPECT_GT(device->readTimeouts.front(), 0u) << "libusb waits for ever on 0";
}

TEST_F(CdcPortTest, WritesInPiecesUntilAllIsTaken) {
  ASSERT_EQ(openCode(), 0);
  // The first two transfers take 3 and 2 bytes, and the third takes the remaining 5. The joined
  // bytes must equal the command, which shows that each piece starts where the last one ended.
  device->queueOut({0, "", 3});
  device->queueOut({0, "", 2});
  const std::string command = "0123456789";
  EXPECT_EQ(port.write(reinterpret_cast<const unsigned char*>(command.data()), 10), 10);
  EXPECT_EQ(device->writtenBytes(), command);
  EXPECT_EQ(device->count("bulk out"), 3);
  // An empty write on an open port succeeds with 0, unlike one on a closed port, which gives -1.
  EXPECT_EQ(port.write(reinterpret_cast<const unsigned char*>(command.data()), 0), 0);
}

TEST_F(CdcPortTest, AFailedOrImpossibleWriteGivesMinusOne) {
  const unsigned char byte = 0x05;
  EXPECT_EQ(port.write(&byte, 1), -1) << "not open";
  ASSERT_EQ(openCode(), 0);
  device->queueOut({-1, "", 0});
  EXPECT_EQ(port.write(&byte, 1), -1);
  EXPECT_TRUE(log.contains(L"write error (" + usbErrorText(-1) + L")", "USB"));
  // A device that takes nothing and reports nothing cannot hold the writer.
  device->queueOut({0, "", 0});
  EXPECT_EQ(port.write(&byte, 1), -1);
  port.close();
  EXPECT_EQ(port.write(&byte, 1), -1) << "closed";
}

TEST_F(CdcPortTest, AWriterWaitingForAReadGetsItsTurnBetweenPolls) {
  // A full-length writer pause makes the reader step aside long enough.
  UsbTimings timings = UsbTimings::scaled(50);
  timings.writerPause = 20;
  setUsbTimings(timings);
  ASSERT_EQ(openCode(), 0);
  port.setTimeout(30);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    unsigned char buffer[4];
    while (!stop) port.read(buffer, 4);
  });
  // Each write waits for the lock that the polling reader would take again
  // at once after every read; it goes out after the read under way (and at
  // most one that began just before the writer announced itself).
  const unsigned char command[3] = {1, 2, 3};
  std::vector<size_t> readsBefore;
  // Before write i the loop waits until 2 * i + 1 reads have begun: 1, 3, 5, 7, 9. The reader thus
  // has to get its turns between writes as well.
  for (int i = 0; i < 5; ++i) {
    while (device->readsBegun() < readsBefore.size() * 2 + 1) std::this_thread::yield();
    readsBefore.push_back(device->readsBegun());
    EXPECT_EQ(port.write(command, 3), 3);
  }
  stop = true;
  reader.join();
  // Five writes of three bytes each must all have arrived.
  EXPECT_EQ(device->writtenBytes().size(), 15u);
  ASSERT_EQ(device->readsBeforeWrite.size(), 5u);
  // Compares the reads begun when the write reached the device with those begun just before it was
  // called; a starved writer would show a larger gap.
  for (size_t i = 0; i < 5; ++i) EXPECT_LE(device->readsBeforeWrite[i] - readsBefore[i], 2u) << i;
}

TEST_F(CdcPortTest, ReopenFollowsTheAutoReconnectFlag) {
  ASSERT_EQ(openCode(), 0);
  port.setAutoReconnect(false);
  // With the flag off, reopen does not merely refuse: it also closes the connection that was open.
  EXPECT_FALSE(port.reopen());
  EXPECT_FALSE(port.isOpened());
  EXPECT_TRUE(log.contains(L"Автоматическое восстановление связи запрещено...", "USB"));

  port.setAutoReconnect(true);
  device->initResult = -1;  // the device is not back yet...
  std::thread plugIn([&] {
    // ...until the port has tried once.
    log.waitFor(L"Ошибка инициализации libusb");
    // The reopening thread uses the fake at the same time, so the change is made under the
    // device's mutex.
    std::lock_guard<std::mutex> lock(device->mutex);
    device->initResult = 0;
  });
  EXPECT_TRUE(port.reopen());
  plugIn.join();
  EXPECT_TRUE(port.isOpened());
}

TEST_F(CdcPortTest, ReopenGivesUpWhenTheWindowEnds) {
  ASSERT_EQ(openCode(), 0);
  // Each attempt now fails at the device lookup, so reopen can end only through its time window.
  device->deviceFound = false;
  EXPECT_FALSE(port.reopen());
  EXPECT_FALSE(port.isOpened());
  EXPECT_GE(log.count(L"Не удалось найти устройство"), 1);
}

}  // namespace
}  // namespace Plix10::Ports
