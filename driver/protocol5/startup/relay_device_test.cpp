// The device's network relay on the simulated register: start-up switches
// it on when the register reaches the fiscal-data operator through the
// driver, the OFD switches and setting 276 drive it, a re-initialised link
// restarts it, and closing the device stops it.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/protocol5/settings/model_tables.h"
#include "tools/p5sim/relay_peer.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int kWaitMs = 20000;
constexpr uint8_t kReset = 0x03;
constexpr uint8_t kVersionRequest = 0x01;

// The relay's state changes without a record to wait on: look again on a
// short beat until the deadline.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class DeviceRelay : public ::testing::Test {
 protected:
  // Start-up reads setting 276 through the model's settings table.
  Quen50FiscalPrinter& start() {
    rig.device = std::make_unique<Quen50FiscalPrinter>(nullptr, Settings(), MarkingTable());
    auto port = std::make_unique<P5Sim::SimPort>(rig.reg, true);
    port->open();
    rig.device->transport()->setTimings(Quen50Timings::scaled(50));
    rig.device->setStartupTimings(StartupTimings::scaled(100));
    rig.device->init(57, port.release(), kModelParameters57, nullptr);
    return *rig.device;
  }
  // The register's 0 in setting 276 is the driver's relay.
  void setRegisterChannel(const char* value) {
    rig.model.with([&](P5Sim::RegisterState& s) {
      s.settingsGroups.field(P5Sim::kSystemChannel, '(', 'A', 0) = P5Sim::bytesOf(value);
    });
  }
  void writeOfdChannel(Quen50FiscalPrinter& device, uint32_t value) {
    Utils::Properties in, out, user;
    in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SETTING_ID, 276));
    in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SETTING_VALUE, value));
    device.writeDeviceSetting(in, out, user);
    in.reset();
  }

  LinkTest::ModelDevice rig;
  P5Sim::RelayPeer peer{rig.reg};
};

TEST_F(DeviceRelay, StartUpStartsItOnTheLinkAndTheSwitchesDriveIt) {
  setRegisterChannel("0");
  Quen50FiscalPrinter& device = start();
  ASSERT_NE(device.networkRelay(), nullptr);
  EXPECT_TRUE(device.networkRelay()->isStarted());
  ASSERT_TRUE(peer.waitForCount(kVersionRequest, 1, kWaitMs));
  EXPECT_EQ(peer.records().front().command, kReset);
  // The register answers with its version: the tunnel is up.
  EXPECT_TRUE(eventually([&] { return !device.networkRelay()->isVersionCheckPending(); }));

  Utils::Properties in, out, user;
  device.disableOfdChannel(in, out, user);
  EXPECT_FALSE(device.networkRelay()->isStarted());
  device.enableOfdChannel(in, out, user);
  EXPECT_TRUE(device.networkRelay()->isStarted());
  EXPECT_TRUE(peer.waitForCount(kReset, 2, kWaitMs));

  // Another channel in setting 276 takes the relay away; 5 makes a new one.
  writeOfdChannel(device, 1);
  EXPECT_EQ(device.networkRelay(), nullptr);
  writeOfdChannel(device, 5);
  ASSERT_NE(device.networkRelay(), nullptr);
  EXPECT_TRUE(peer.waitForCount(kReset, 3, kWaitMs));

  // A re-initialised link stops, resets and starts it again.
  device.transport()->needReinit();
  device.doGetStatusBytes();
  EXPECT_TRUE(peer.waitForCount(kReset, 4, kWaitMs));
  EXPECT_TRUE(device.networkRelay()->isStarted());

  device.close();
  EXPECT_FALSE(device.networkRelay()->isStarted());
}

// A register with a network of its own, or a driver told to use another
// channel, hears nothing on channel 0xC4.
TEST_F(DeviceRelay, NothingOnTheChannelUnlessBothSettingsSaySo) {
  setRegisterChannel("2");
  Quen50FiscalPrinter& device = start();
  EXPECT_EQ(device.networkRelay(), nullptr);
  device.doGetStatusBytes();
  EXPECT_TRUE(peer.records().empty());
  for (const P5Sim::Frame& frame : rig.reg.received()) EXPECT_NE(frame.destination, P5Sim::kRelayChannel);
}

// Deleting a device whose relay runs takes it off the link first.
TEST_F(DeviceRelay, DeletingTheDeviceWithARunningRelayIsClean) {
  setRegisterChannel("0");
  start();
  ASSERT_TRUE(peer.waitForCount(kVersionRequest, 1, kWaitMs));
  rig.device.reset();
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
