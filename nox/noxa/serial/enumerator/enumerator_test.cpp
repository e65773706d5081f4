/*
 * Runs the list builder over an in-memory device source, so that the naming and parent rules are
 * checked without touching an operating system. A test fills the source's sets or its open error,
 * asks for a list and compares the port details or the error chain that comes back. The records
 * pass through the real instance id reading, so the expected ids and serials depend on that code
 * as well.
 */
#include "nox/noxa/serial/enumerator/enumerator.h"

#include <gtest/gtest.h>

#include "nox/noxa/serial/enumerator/port_enumeration_error.h"

namespace Nox::Serial::Enumerator {
namespace {

using Plix10::Services::Error;
using Plix10::Services::Result;

// Stands in for the system's side: it hands back what the test put into its fields and notes each
// class name it was asked for.
class FakeDeviceSource : public DeviceSource {
 public:
  Result<std::vector<DeviceSet>> presentDevices(const std::string& setupClass) override {
    asked.push_back(setupClass);
    // An unset error is false and falls through to the sets; a set one wins over whatever sets are
    // filled in.
    if (openError) return openError;
    return sets;
  }

  // Left empty, this stands for a class name the system does not know.
  std::vector<DeviceSet> sets;
  Error openError;
  std::vector<std::string> asked;
};

// The id error stays unset here; a test that wants an unreadable id sets it on the returned
// record.
DeviceRecord device(std::string instanceId, std::optional<std::string> portName, std::string friendlyName,
                    std::optional<std::string> parent = std::nullopt) {
  DeviceRecord record;
  record.instanceId = std::move(instanceId);
  record.portName = std::move(portName);
  record.friendlyName = std::move(friendlyName);
  record.parentInstanceId = std::move(parent);
  return record;
}

TEST(Enumerator, DescribesEachDeviceInOrderWithNamesAndParents) {
  FakeDeviceSource source;
  // Two sets of three devices, so that the flat list also shows the sets joined in order: index 3
  // is the first device of the second set.
  source.sets = {
      {
          device("USB\\VID_0403&PID_6001\\A50285BI", "COM3", "USB Serial Port (COM3)", "USB\\ROOT_HUB30\\4&1"),
          device("ACPI\\PNP0501\\1", "COM1", "Communications Port (COM1)"),
          // A composite child takes the serial of its parent with the same ids.
          device("USB\\VID_2341&PID_0043\\6&1A2B3C4D&0&1", std::nullopt, "Arduino Uno (COM7)",
                 "USB\\VID_2341&PID_0043\\85736323"),
      },
      {
          // A parent with other ids leaves the device's own serial.
          device("FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "", "USB Serial Port (COM4)",
                 "USB\\VID_0403&PID_6010\\A50285BI"),
          // A parent with the same ids and no serial still counts.
          device("USB\\VID_1A86&PID_7523\\SER1", "COM9", "", "USB\\VID_1A86&PID_7523\\5&3&0&2"),
          // Neither has ids: both empty, so the parent stands as root.
          device("ROOT\\PORTS\\0000", "COM20", "Virtual port", "HTREE\\ROOT\\0"),
      },
  };
  auto list = nativeGetDetailedPortsList(source, "Ports");
  ASSERT_TRUE(list.ok()) << Plix10::Services::errorText(list.error());
  ASSERT_EQ(list->size(), 6u);
  EXPECT_EQ(source.asked, std::vector<std::string>{"Ports"});

  struct Want {
    const char* name;
    bool isUsb;
    const char* vid;
    const char* pid;
    const char* serial;
    const char* product;
    const char* root;
  };
  // One row per device, in the order above. In row 2 the child's last part breaks off at '&', so
  // its own serial is empty and the parent's 85736323 takes its place. In row 3 the product ids
  // 6001 and 6010 differ, so the device keeps its serial and gets no root. In row 4 the parent's
  // empty serial replaces SER1.
  const Want kWant[] = {
      {"COM3", true, "0403", "6001", "A50285BI", "USB Serial Port (COM3)", ""},
      {"COM1", false, "", "", "", "Communications Port (COM1)", ""},
      {"Arduino Uno (COM7)", true, "2341", "0043", "85736323", "Arduino Uno (COM7)",
       "USB\\VID_2341&PID_0043\\85736323"},
      {"USB Serial Port (COM4)", true, "0403", "6001", "A50285BIA", "USB Serial Port (COM4)", ""},
      {"COM9", true, "1A86", "7523", "", "", "USB\\VID_1A86&PID_7523\\5&3&0&2"},
      {"COM20", false, "", "", "", "Virtual port", "HTREE\\ROOT\\0"},
  };
  for (size_t i = 0; i < 6; ++i) {
    const PortDetails& got = (*list)[i];
    const Want& want = kWant[i];
    EXPECT_EQ(got.Name, want.name) << i;
    EXPECT_EQ(got.IsUSB, want.isUsb) << i;
    EXPECT_EQ(got.VID, want.vid) << i;
    EXPECT_EQ(got.PID, want.pid) << i;
    EXPECT_EQ(got.SerialNumber, want.serial) << i;
    EXPECT_EQ(got.Product, want.product) << i;
    EXPECT_EQ(got.RootDevice, want.root) << i;
  }
  EXPECT_EQ((*list)[0].Path, "USB\\VID_0403&PID_6001\\A50285BI");
}

TEST(Enumerator, AnUnknownClassGivesAnEmptyList) {
  FakeDeviceSource source;
  auto list = nativeGetDetailedPortsList(source, "NoSuchClass");
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list->empty());
}

TEST(Enumerator, FailuresEndTheWholeListWithTheCause) {
  Error cause = Plix10::Services::newError("The parameter is incorrect.");

  FakeDeviceSource unreadableId;
  DeviceRecord broken = device("", "COM5", "Port");
  broken.instanceIdError = cause;
  // A readable device comes first, so that a half list would be possible; the whole call must fail
  // all the same.
  unreadableId.sets = {{device("ACPI\\PNP0501\\1", "COM1", "Port"), broken}};

  FakeDeviceSource unopenableSet;
  unopenableSet.openError = cause;

  for (FakeDeviceSource* source : {&unreadableId, &unopenableSet}) {
    auto list = nativeGetDetailedPortsList(*source, "Ports");
    ASSERT_FALSE(list.ok());
    auto failure = Plix10::Services::errorAs<PortEnumerationError>(list.error());
    ASSERT_TRUE(failure);
    // This compares the error objects themselves, not their texts: the wrapper has to keep the
    // very cause it was given.
    EXPECT_EQ(failure->causedBy, cause);
    EXPECT_TRUE(Plix10::Services::errorIs(list.error(), cause));
    EXPECT_EQ(list.error()->text(), "Error while enumerating devices: The parameter is incorrect.");
  }
  // Without a cause the text ends before the colon.
  EXPECT_EQ(PortEnumerationError().text(), "Error while enumerating devices");
}

}  // namespace
}  // namespace Nox::Serial::Enumerator
