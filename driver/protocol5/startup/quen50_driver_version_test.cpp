/*
 * Runs the driver against a model register and looks at the "!a" command that carries the driver
 * version. The start-up sends it by itself, and sendDriverVersion can be called again later;
 * neither may fail when the register refuses or is closed.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/utils/cmd_buf_test_bytes.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using Utils::TestBytes::hex;

std::vector<P5Sim::Bytes> announced(LinkTest::ModelDevice& rig) { return rig.model.state().driverVersion.announced; }

TEST(DriverVersionTest, StartAnnouncesTheVersionRecord) {
  LinkTest::ModelDevice rig;
  Quen50FiscalPrinter& device = rig.start();
  ASSERT_EQ(announced(rig).size(), 1u);
  EXPECT_EQ(hex(announced(rig)[0]), hex(device.driverVersionToBuffer()));
  EXPECT_EQ(announced(rig)[0].size(), 16u);
}

TEST(DriverVersionTest, NeverFails) {
  LinkTest::ModelDevice rig;
  // A register that refuses the announcement still starts.
  rig.layer.refuse(P5Sim::kSystemChannel, "!a", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  Quen50FiscalPrinter& device = rig.start();
  EXPECT_TRUE(device.isOpened());
  EXPECT_NO_THROW(device.sendDriverVersion());
  const std::vector<std::string> system = rig.layer.codes(P5Sim::kSystemChannel);
  // One from the start-up, one from the direct call above: a refusal does not keep the next call
  // from sending.
  EXPECT_EQ(std::count(system.begin(), system.end(), "!a"), 2);
  // Nor does a register that is gone.
  device.close();
  EXPECT_NO_THROW(device.sendDriverVersion());
  EXPECT_TRUE(announced(rig).empty());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
