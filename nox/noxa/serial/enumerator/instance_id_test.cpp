/*
 * Checks the reading of device instance ids against one table, in which recognised forms carry the
 * expected ids and serial and all others carry empty fields.
 */
#include <gtest/gtest.h>

#include "nox/noxa/serial/enumerator/port_details.h"

namespace Nox::Serial::Enumerator {
namespace {

TEST(InstanceId, FormsMatchesAndNonMatches) {
  struct Case {
    const char* id;
    bool isUsb;
    const char* vid;
    const char* pid;
    const char* serial;
  };
  // "&MI_00" follows the product id directly, so no serial is read and the id still counts as USB.
  // "PID_60" leaves two digits where a group needs four. "USBSTOR" passes the first look at the
  // prefix but fails on the full "USB\VID_".
  const Case kCases[] = {
      {"USB\\VID_0403&PID_6001\\A50285BI", true, "0403", "6001", "A50285BI"},
      {"USB\\VID_0403&PID_6001", true, "0403", "6001", ""},
      // A composite child: its last part is no serial.
      {"USB\\VID_2341&PID_0043\\6&1A2B3C4D&0&1", true, "2341", "0043", ""},
      {"USB\\VID_046D&PID_C52B&MI_00\\7&2F3A&0&0000", true, "046D", "C52B", ""},
      {"USB\\VID_1A86&PID_7523\\", true, "1A86", "7523", ""},
      {"USB\\VID_0403&PID_6001\\AB_12", true, "0403", "6001", "AB_12"},
      {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", true, "0403", "6001", "A50285BIA"},
      {"FTDIBUS\\VID_0403+PID_6001+", true, "0403", "6001", ""},
      {"MF\\PCI#VEN_9710&DEV_9865&SUBSYS_10004000\\1", false, "9710", "9865", ""},
      // Lower-case hexadecimal is not the system's spelling.
      {"USB\\VID_04b4&PID_0003\\X", false, "", "", ""},
      {"FTDIBUS\\VID_0403+PID_600a+X\\0000", false, "", "", ""},
      {"MF\\PCI#VEN_97a0&DEV_9865", false, "", "", ""},
      {"USB\\VID_0403&PID_60", false, "", "", ""},
      {"USB\\VID_0403+PID_6001", false, "", "", ""},
      {"USBSTOR\\DISK", false, "", "", ""},
      {"ACPI\\PNP0501\\1", false, "", "", ""},
      {"HID\\VID_046D&PID_C52B\\1", false, "", "", ""},
      {"US", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : kCases) {
    PortDetails details = interpretInstanceId(c.id);
    // The path is copied before a form is tried, so it is expected for unrecognised ids too.
    EXPECT_EQ(details.Path, c.id);
    EXPECT_EQ(details.IsUSB, c.isUsb) << c.id;
    EXPECT_EQ(details.VID, c.vid) << c.id;
    EXPECT_EQ(details.PID, c.pid) << c.id;
    EXPECT_EQ(details.SerialNumber, c.serial) << c.id;
    // Name and root device are filled in by the list builder, so reading an id must leave both
    // empty.
    EXPECT_EQ(details.Name, "") << c.id;
    EXPECT_EQ(details.RootDevice, "") << c.id;
  }
}

}  // namespace
}  // namespace Nox::Serial::Enumerator
