/*
 * Builds a miniature sysfs of folders and links in a test folder and lists its devices through the
 * Linux source and the list builder together. The tree has to copy the layout of the links,
 * because the source resolves a class entry's "device" link to a real path and climbs from there,
 * looking for a folder with idVendor and idProduct. Further tests cover a root that does not exist
 * and the machine's own devices, where only the shape of the results can be checked.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "nox/noxa/serial/enumerator/enumerator.h"
#include "services/testkit/test_folder.h"

namespace Nox::Serial::Enumerator {
namespace {

namespace fs = std::filesystem;

// A small sysfs: a hub with an FTDI adapter and a receiver whose serial is
// not one word, a built-in UART, an empty UART slot and a virtual terminal.
class SysfsTree {
 public:
  SysfsTree() : root_(Plix10::Services::Testing::freshTestFolder("sysfs")) {
    const std::string hub = "devices/pci0000:00/usb1";
    // The colons and dots keep this serial out of the hub's id, which becomes
    // USB\VID_1D6B&PID_0002.
    usbDevice(hub, "1d6b", "0002", "0000:00:14.0", "xHCI Host Controller");
    usbDevice(hub + "/1-1", "0403", "6001", "A50285BI", "FT232R USB UART");
    // The "device" link leads to the inner ttyUSB0 folder; the adapter's ids are found two levels
    // higher, in 1-1.
    classDevice("tty", "ttyUSB0", hub + "/1-1/1-1:1.0/ttyUSB0");
    // An empty product writes no file, so the display name has to fall back to the entry's name,
    // hidraw0.
    usbDevice(hub + "/1-2", "046d", "c52b", "not one word!", "");
    classDevice("hidraw", "hidraw0", hub + "/1-2/1-2:1.0/0003:046D:C52B.0001");

    fs::create_directories(root_ / "bus/platform");
    // Both slots share one parent and differ in their type: "4" is listed, while "0" marks an
    // empty slot that is skipped.
    classDevice("tty", "ttyS0", "devices/platform/serial8250", "4");
    classDevice("tty", "ttyS1", "devices/platform/serial8250", "0");
    // The last part of this link's target names the bus, giving PLATFORM\SERIAL8250; without the
    // link the id would begin with ROOT. The calls above have already created both folders.
    fs::create_directory_symlink(fs::relative(root_ / "bus/platform", root_ / "devices/platform/serial8250"),
                                 root_ / "devices/platform/serial8250/subsystem");
    // This entry has no "device" link, which is what makes the source pass over it.
    fs::create_directories(root_ / "devices/virtual/tty/tty0");
    fs::create_directory_symlink("../../devices/virtual/tty/tty0", root_ / "class/tty/tty0");
  }

  const fs::path& root() const { return root_; }

 private:
  // The newline imitates a sysfs attribute. The source has to trim it, or a type of "0" would not
  // compare equal.
  void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text << "\n"; }

  void usbDevice(const std::string& dir, const std::string& vid, const std::string& pid, const std::string& serial,
                 const std::string& product) {
    fs::path path = root_ / dir;
    fs::create_directories(path);
    write(path / "idVendor", vid);
    write(path / "idProduct", pid);
    write(path / "serial", serial);
    if (!product.empty()) write(path / "product", product);
  }

  // The class entry links to the class device folder under its parent;
  // that folder's "device" links back up to the parent.
  void classDevice(const std::string& className, const std::string& name, const std::string& parent,
                   const std::string& type = "") {
    fs::path own = root_ / parent / className / name;
    fs::create_directories(own);
    // The class folder must exist before the link can be placed in it; for a second device of the
    // class this does nothing.
    fs::create_directories(root_ / "class" / className);
    fs::create_directory_symlink(fs::relative(own, root_ / "class" / className), root_ / "class" / className / name);
    fs::create_directory_symlink("../..", own / "device");
    if (!type.empty()) write(own / "type", type);
  }

  fs::path root_;
};

TEST(SystemDeviceSource, ReadsPortsAndHidDevicesFromSysfs) {
  SysfsTree tree;
  auto source = makeSystemDeviceSource(tree.root().string());

  auto ports = nativeGetDetailedPortsList(*source, "Ports");
  ASSERT_TRUE(ports.ok()) << Plix10::Services::errorText(ports.error());
  ASSERT_EQ(ports->size(), 2u);
  // Names are sorted, so ttyS0 comes before ttyUSB0 whatever order the file system gives.
  const PortDetails& uart = (*ports)[0];
  EXPECT_EQ(uart.Name, "/dev/ttyS0");
  EXPECT_FALSE(uart.IsUSB);
  EXPECT_EQ(uart.Path, "PLATFORM\\SERIAL8250");
  EXPECT_EQ(uart.Product, "ttyS0");
  const PortDetails& adapter = (*ports)[1];
  EXPECT_EQ(adapter.Name, "/dev/ttyUSB0");
  EXPECT_TRUE(adapter.IsUSB);
  EXPECT_EQ(adapter.VID, "0403");
  EXPECT_EQ(adapter.PID, "6001");
  EXPECT_EQ(adapter.SerialNumber, "A50285BI");
  EXPECT_EQ(adapter.Product, "FT232R USB UART (ttyUSB0)");
  EXPECT_EQ(adapter.Path, "USB\\VID_0403&PID_6001\\A50285BI");
  // The hub is found as the parent, but its ids 1D6B and 0002 differ from the adapter's, so it is
  // not taken as root.
  EXPECT_EQ(adapter.RootDevice, "");

  auto hid = nativeGetDetailedPortsList(*source, "HIDClass");
  ASSERT_TRUE(hid.ok());
  ASSERT_EQ(hid->size(), 1u);
  EXPECT_EQ((*hid)[0].Name, "/dev/hidraw0");
  // The ids were written in lower case and come back in upper case; the serial with spaces is
  // dropped.
  EXPECT_EQ((*hid)[0].Path, "USB\\VID_046D&PID_C52B");
  EXPECT_TRUE((*hid)[0].IsUSB);
  EXPECT_EQ((*hid)[0].SerialNumber, "");
  EXPECT_EQ((*hid)[0].Product, "hidraw0");

  auto other = nativeGetDetailedPortsList(*source, "Printer");
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(other->empty());
}

TEST(SystemDeviceSource, AMissingSysfsGivesEmptyLists) {
  // The test folder exists but "absent" below it does not, so opening the class folder fails,
  // which the source treats as a class without devices.
  auto source = makeSystemDeviceSource((Plix10::Services::Testing::freshTestFolder("nosys") / "absent").string());
  for (const char* setupClass : {"Ports", "HIDClass"}) {
    auto list = nativeGetDetailedPortsList(*source, setupClass);
    ASSERT_TRUE(list.ok()) << setupClass;
    EXPECT_TRUE(list->empty()) << setupClass;
  }
}

// The test machine's own devices: whatever it has, each is well formed.
TEST(SystemDeviceSource, TheRunningSystemsDevicesAreWellFormed) {
  // A machine without such devices gives empty lists and passes, as the inner loop then has
  // nothing to check.
  for (const char* setupClass : {"Ports", "HIDClass"}) {
    auto list = nativeGetDetailedPortsList(setupClass);
    ASSERT_TRUE(list.ok()) << Plix10::Services::errorText(list.error());
    for (const PortDetails& port : *list) {
      EXPECT_TRUE(port.Name.starts_with("/dev/")) << port.Name;
      EXPECT_FALSE(port.Path.empty()) << port.Name;
      if (port.IsUSB) {
        EXPECT_EQ(port.VID.size(), 4u) << port.Path;
        EXPECT_EQ(port.PID.size(), 4u) << port.Path;
      }
    }
  }
}

}  // namespace
}  // namespace Nox::Serial::Enumerator
