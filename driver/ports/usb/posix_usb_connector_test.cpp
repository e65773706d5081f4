/*
 * Checks PosixUsbConnector against a made-up device tree: which node it chooses, how long it holds
 * the descriptor, and when it refuses. Each test builds its UsbTestTree before it asks the
 * connector anything. Where a node is expected, the path that addDevice returned is the answer to
 * compare with.
 */
#include "driver/ports/usb/posix_usb_connector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "driver/ports/usb/usb_test_tree_test_util.h"

namespace Plix10::Ports {
namespace {

TEST(PosixUsbConnectorTest, FindsTheNodeOfTheWantedDeviceThroughSysfs) {
  Testing::UsbTestTree tree;
  // This entry and the device of another vendor sort before "1-2", so the search has to pass over
  // both.
  tree.addInterface("1-1:1.0");
  tree.addDevice("1-1", 0x1d6b, 0x0002, 1, 1);
  const std::string first = tree.addDevice("1-2", 0x2912, 0x0005, 1, 7);
  const std::string second = tree.addDevice("2-1", 0x2912, 0x0009, 2, 3);
  PosixUsbConnector connector;
  struct Case {
    int vid;
    int pid;
    std::string expected;
  };
  // "1-2" sorts before "2-1", so any product gives the first node. Product 0x0001 shows that a
  // matching vendor alone is not enough once a product is named, and 0x0403 that an unknown vendor
  // gives an empty path.
  for (const Case& c : std::vector<Case>{{0x2912, 0xFFFF, first},  // any product of the vendor: the first
                                         {0x2912, 0x0009, second},
                                         {0x2912, 0x0001, ""},
                                         {0x0403, 0xFFFF, ""}}) {
    EXPECT_EQ(connector.filePath({c.vid, c.pid, L""}), c.expected) << std::hex << c.vid << ":" << c.pid;
  }
  // The settings' node wins over the search.
  EXPECT_EQ(connector.filePath({0x2912, 0xFFFF, L"/dev/bus/usb/003/004"}), "/dev/bus/usb/003/004");
}

TEST(PosixUsbConnectorTest, HoldsTheNodeOpenUntilCloseConnection) {
  Testing::UsbTestTree tree;
  const std::string node = tree.addDevice("1-2", 0x2912, 0x0005, 1, 7);
  PosixUsbConnector connector;
  const UsbDeviceQuery query{0x2912, 0xFFFF, L""};
  EXPECT_TRUE(connector.hasPermission(query));
  const int descriptor = connector.openDescriptor(query);
  ASSERT_GE(descriptor, 0);
  struct stat opened {};
  struct stat onDisk {};
  ASSERT_EQ(fstat(descriptor, &opened), 0);
  ASSERT_EQ(stat(node.c_str(), &onDisk), 0);
  // Equal inode numbers show that the descriptor belongs to the expected node and not to some
  // other file.
  EXPECT_EQ(opened.st_ino, onDisk.st_ino);
  connector.closeConnection();
  // fcntl fails with -1 on a closed descriptor. Nothing is opened between the two calls, so the
  // number cannot have been reused.
  EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
}

TEST(PosixUsbConnectorTest, AMissingNodeGivesNoDescriptorAndNoPermission) {
  Testing::UsbTestTree tree;
  // sysfs lists the device but its node does not exist: the search still returns a path, and it is
  // access and open that fail.
  tree.addDevice("1-2", 0x2912, 0x0005, 1, 7, /*withoutNode=*/true);
  PosixUsbConnector connector;
  const UsbDeviceQuery query{0x2912, 0xFFFF, L""};
  EXPECT_FALSE(connector.hasPermission(query));
  EXPECT_EQ(connector.openDescriptor(query), -1);
}

TEST(PosixUsbConnectorTest, ANodeWithoutWriteRightsIsRefused) {
  // Permission bits do not stop the superuser, so the check below would fail there.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser may use every node";
  Testing::UsbTestTree tree;
  const std::string node = tree.addDevice("1-2", 0x2912, 0x0005, 1, 7);
  // Mode 0444 leaves reading allowed, so the refusal can come only from the missing write right.
  ASSERT_EQ(chmod(node.c_str(), 0444), 0);
  PosixUsbConnector connector;
  EXPECT_FALSE(connector.hasPermission({0x2912, 0xFFFF, L""}));
}

TEST(PosixUsbConnectorTest, GarbledSysfsAttributesAreSkipped) {
  Testing::UsbTestTree tree;
  const std::string good = tree.addDevice("3-1", 0x2912, 0x0005, 3, 2);
  // "2-1" sorts before "3-1", so the garbled entry is met first. Its vendor matches, but the bus
  // number does not parse and reads as -1, so the search must go on to the good device.
  const std::string bad = tree.sysfs() + "/2-1";
  std::filesystem::create_directories(bad);
  std::ofstream(bad + "/idVendor") << "2912\n";
  std::ofstream(bad + "/busnum") << "1/../../x\n";
  std::ofstream(bad + "/devnum") << "4\n";
  PosixUsbConnector connector;
  EXPECT_EQ(connector.filePath({0x2912, 0xFFFF, L""}), good);
}

}  // namespace
}  // namespace Plix10::Ports
