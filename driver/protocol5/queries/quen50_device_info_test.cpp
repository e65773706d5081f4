/*
 * Follows the serial number from the answer to "21" to where it is used: the remembered value, the
 * marking table and the settings file named after it. Counting the "21" commands shows when the
 * register is really asked. Starting with a real model reads the identity during start-up, while a
 * plain start() does not, and the tests choose between them accordingly.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "driver/protocol5/queries/query_test_rig.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

using DeviceInfoTest = Rig;

TEST_F(DeviceInfoTest, SerialIsTheFirstFieldAndIsRemembered) {
  start();
  model.with([](P5Sim::RegisterState& state) {
    state.identity.serialNumber = bytes("00106100000777");
    state.identity.modelName = {0x8A, 0x8A, 0x92};  // "ККТ" in CP866
  });
  const auto info = device->doGetDeviceInfo();
  EXPECT_EQ(info.serialNumber, L"00106100000777");
  EXPECT_EQ(info.modelName, L"ККТ");
  EXPECT_EQ(device->getSerialNumber(), L"00106100000777");

  // Older firmware answers the serial number alone.
  model.with([](P5Sim::RegisterState& state) {
    state.identity.serialNumber = bytes("00106100000888");
    state.identity.sendsModelName = false;
  });
  EXPECT_EQ(device->doGetSerial(), L"00106100000888");
  EXPECT_EQ(device->doGetDeviceInfo().modelName, L"");

  // Forgetting the cached attributes does not forget who the register is.
  device->resetCachedAttrubutes();
  EXPECT_EQ(device->getSerialNumber(), L"00106100000888");
}

TEST_F(DeviceInfoTest, AnswerWithoutFieldsIsRefusedAndKeepsTheSerial) {
  start();
  // Gives the device a serial number to keep; the refused answer below must not replace it.
  // doGetDeviceInfo() stores the number only after the fields have been read, so a throw leaves
  // the old one.
  device->doGetSerial();
  layer.answer(kFiscal, "21", {});
  EXPECT_EQ(errorOf([&] { device->doGetDeviceInfo(); }), 5);
  EXPECT_EQ(device->getSerialNumber(), L"00106100000123");
}

TEST_F(DeviceInfoTest, StartUpGivesTheSerialToTheMarkingTableAndLoadsTheDriversSettings) {
  start(kSomeRealModel);
  // Once for the serial number, once more for the assistant's identity.
  EXPECT_EQ(sent("21"), 2u);
  EXPECT_EQ(device->getSerialNumber(), L"00106100000123");
  EXPECT_EQ(device->markingTable().serialNumber(), L"00106100000123");
  EXPECT_TRUE(std::filesystem::exists(home / "tables" / "00106100000123.json"));
  EXPECT_EQ(device->driverSettings().readJsonSetting(9).asInt(), 1);
  EXPECT_EQ(sent("21"), 2u);  // the settings found the serial number already known
}

TEST_F(DeviceInfoTest, AutomaticModelReadsNoIdentity) {
  start();
  EXPECT_EQ(sent("21"), 0u);
  EXPECT_EQ(device->markingTable().serialNumber(), L"");
  // The settings file comes into being with the first use of the settings, which has not happened
  // here.
  EXPECT_FALSE(std::filesystem::exists(home / "tables"));
}

TEST_F(DeviceInfoTest, StartUpEndsWhenTheSerialCannotBeRead) {
  // Set before start(), because the identity is read during it.
  layer.refuse(kFiscal, "21", P5Sim::WireCode::of(P5Sim::ResultCode::kNotSupported));
  EXPECT_NE(errorOf([&] { start(kSomeRealModel); }), 0);
  EXPECT_FALSE(std::filesystem::exists(home / "tables"));
}

TEST_F(DeviceInfoTest, SettingsAskTheRegisterWhenNoSerialIsKnown) {
  start();
  EXPECT_EQ(device->driverSettings().readJsonSetting(9).asInt(), 1);
  // Nothing was remembered after the plain start, so opening the settings costs one exchange.
  EXPECT_EQ(sent("21"), 1u);
  EXPECT_TRUE(std::filesystem::exists(home / "tables" / "00106100000123.json"));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
