/*
 * Drives the printer object against a simulated register and checks both what the caller gets and
 * which commands went out, in which order. Tests start a device, drop the start-up commands from
 * the log, then read or write settings by number and compare the log and the register's stored
 * state. The register outlives the devices, so a test that starts several in turn finds what the
 * earlier ones wrote, and the loops close a device before starting the next. Commit and reset
 * order, the network relay, the baud rate change, the marking engine and the monitoring record are
 * covered too.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/logging/log_capture_test_util.h"
#include "driver/params/json_cache.h"
#include "driver/ports/serial_port.h"
#include "driver/protocol5/queries/query_test_rig.h"
#include "driver/protocol5/settings/model_tables.h"
#include "driver/protocol5/settings/recording_relay.h"
#include "tools/p5sim/sim_serial_port.h"

namespace Plix10::FiscalPrinter::Quen::QueryTest {
namespace {

constexpr int kSystem = P5Sim::kSystemChannel;
constexpr int kMiniPos = P5Sim::kMiniPosChannel;
// Second code byte of the commit and reset commands; put after a group's byte it completes the
// two-byte code.
const std::string kCommitCode(1, '\x80');

// Global because the recorder below is a plain function with nothing to capture; startModel
// empties it so that one test's pauses don't reach the next.
std::vector<int> settingsPauses;
void recordSettingsPause(int milliseconds) { settingsPauses.push_back(milliseconds); }

using RelayTest::RecordingRelay;

using P5Sim::SimSerialPort;

// The macro list yields one case for each model that has a table; any other number gives null.
const KKTParameter* tableOf(int modelNumber) {
  switch (modelNumber) {
#define PLIX_TABLE_CASE(m) \
  case m:                  \
    return kModelParameters##m;
    PLIX_P5_MODELS_WITH_TABLES(PLIX_TABLE_CASE)
#undef PLIX_TABLE_CASE
  }
  return nullptr;
}

class DeviceSettingsTest : public Rig {
 protected:
  // The timings go in before init, which already talks to the register; the recording sleep goes
  // in after it, so start-up pauses aren't counted. The release hands the port over to the device.
  // Clearing the commands must stay last, or start-up traffic would show up in the lists the tests
  // expect.
  void startModel(int modelNumber, Settings settings = Settings()) {
    settingsPauses.clear();
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, settings, MarkingTable());
    auto port = std::make_unique<P5Sim::SimPort>(reg, true);
    port->open();
    device->transport()->setTimings(Quen50Timings::scaled(50));
    device->init(modelNumber, port.release(), tableOf(modelNumber), nullptr);
    device->setSleep(recordSettingsPause);
    layer.clearCommands();
  }
  // A null value leaves the value parameter out, which makes the request for the missing-parameter
  // case.
  Utils::Properties idAndValue(int number, std::unique_ptr<Utils::Property> value) {
    Utils::Properties in;
    in.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SETTING_ID, number));
    if (value) in.append(std::move(value));
    return in;
  }
  // Goes through the public entry with a numeric value. The exception is thrown on after the list
  // is reset, so errorOf can see its code.
  void write(int number, uint32_t value) {
    Utils::Properties in =
        idAndValue(number, std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SETTING_VALUE, value));
    Utils::Properties out, user;
    try {
      device->writeDeviceSetting(in, out, user);
    } catch (...) {
      in.reset();
      throw;
    }
    in.reset();
  }
  void writeText(int number, const std::wstring& value) {
    Utils::Properties in =
        idAndValue(number, std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_SETTING_VALUE, value));
    Utils::Properties out, user;
    device->writeDeviceSetting(in, out, user);
    in.reset();
  }
  // Skips the parameter lookup of readDeviceSetting and asks for the number directly. The text is
  // copied out before the reset, as the property belongs to the list.
  std::wstring read(int number) {
    Utils::Properties value = device->doReadSettingHigh(number);
    const std::wstring text = value.get(LIBPLIX_PARAM_SETTING_VALUE)->asString();
    value.reset();
    return text;
  }
  std::vector<std::string> systemCodes() const { return layer.codes(kSystem); }
  // Looks into the simulated register itself, so it adds no command to the log that tests compare.
  P5Sim::Bytes groupField(char code1, char code2, size_t index) {
    return model.state().settingsGroups.groups.at({kSystem, uint8_t(code1), uint8_t(code2)}).at(index);
  }
};

TEST_F(DeviceSettingsTest, BitFieldWriteSendsTheWholeGroupWithOnlyItsBitChanged) {
  startModel(57);
  model.with([](P5Sim::RegisterState& state) {
    // Setting 37 is one bit of field 1: 240 is 11110000 in binary, and switching on bit 1 gives
    // 11110010, which is 242. Field 0 gets a value of its own so that a neighbour sent back
    // wrongly would show.
    state.settingsGroups.field(kSystem, ')', 'B', 1) = P5Sim::bytesOf("240");
    state.settingsGroups.field(kSystem, ')', 'B', 0) = P5Sim::bytesOf("7");
  });
  const auto before = model.state().settingsGroups.groups.at({kSystem, uint8_t(')'), uint8_t('B')});
  write(37, 1);
  const auto& writes = model.state().settingsGroups.writes;
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].code, ")b");
  ASSERT_EQ(writes[0].fields.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(writes[0].fields[i], i == 1 ? P5Sim::bytesOf("242") : before[i]) << i;
  }
  EXPECT_EQ(read(37), L"1");
  // The write costs a group read and a group write; the last code is the check's own read.
  EXPECT_EQ(systemCodes(), (std::vector<std::string>{")B", ")b", ")B"}));
}

TEST_F(DeviceSettingsTest, ErrorsOfReadingAndWriting) {
  startModel(57);
  Utils::Properties out, user;
  struct Case {
    Utils::Properties in;
    int error;
  };
  Utils::Properties noId;
  noId.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_SETTING_VALUE, 1));
  EXPECT_EQ(errorOf([&] { device->writeDeviceSetting(noId, out, user); }), LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  EXPECT_EQ(errorOf([&] { device->readDeviceSetting(Utils::Properties(), out, user); }),
            LIBPLIX_ERROR_NO_REQUIRED_PARAM);
  Utils::Properties noValue = idAndValue(37, nullptr);
  try {
    device->writeDeviceSetting(noValue, out, user);
    ADD_FAILURE();
  } catch (const Utils::NoRequiredParamException& error) {
    EXPECT_NE(error.description().find(L"LIBPLIX_PARAM_SETTING_VALUE"), std::wstring::npos) << error.description();
  }
  noId.reset();
  noValue.reset();
  EXPECT_TRUE(layer.codes(kSystem).empty());

  // The refusal of 2 comes only after the group was read, which is why the empty log is checked
  // above this line.
  EXPECT_EQ(errorOf([&] { write(37, 2); }), LIBPLIX_ERROR_INVALID_SETTING_VALUE);
  // quiet swallows what the same write raises otherwise.
  EXPECT_NO_THROW(device->doWriteSettingValue(37, Utils::IntegerProperty(LIBPLIX_PARAM_SETTING_VALUE, 2), true));
  // A group shorter than the field.
  layer.answer(kSystem, ")B", {P5Sim::bytesOf("1")});
  // The answer holds field 0 alone while setting 37 sits in field 1. The write stops at the same
  // bounds check when it takes the current value, so the short group is never sent back.
  EXPECT_EQ(errorOf([&] { read(37); }), LIBPLIX_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(errorOf([&] { write(37, 1); }), LIBPLIX_ERROR_NOT_SUPPORTED);
  // No descriptor and no script engine.
  EXPECT_EQ(errorOf([&] { read(777777); }), LIBPLIX_ERROR_NOT_SUPPORTED);
}

TEST_F(DeviceSettingsTest, FnInterfaceSettingIsCheckedBeforeAnythingIsSent) {
  // An error of 0 stands for success. The device type decides for model 61 and the firmware text
  // for 62 and 63, so the other column is filler in each row.
  struct Case {
    int model;
    int deviceType;
    std::wstring firmware;
    int error;
  };
  const Case cases[] = {
      {62, 0, L"7.002", LIBPLIX_ERROR_NOT_SUPPORTED},
      {62, 0, L"7.003", 0},
      {63, 0, L"", LIBPLIX_ERROR_NOT_SUPPORTED},
      {63, 0, L"7.x", LIBPLIX_ERROR_NOT_SUPPORTED},
      {62, 0, L"7.3.1", 0},
      {61, 48, L"", LIBPLIX_ERROR_NOT_SUPPORTED},
      {61, 49, L"", 0},
  };
  for (const Case& c : cases) {
    startModel(c.model);
    // Set after startModel, because a new device is made there and facts given earlier would go
    // with the old one.
    device->setHardwareFacts(c.deviceType, c.firmware);
    EXPECT_EQ(errorOf([&] { read(380); }), c.error)
        << c.model << " " << std::string(c.firmware.begin(), c.firmware.end());
    EXPECT_EQ(errorOf([&] { write(380, 0); }), c.error) << c.model;
    if (c.error != 0) {
      // Covers the read and the write together: neither may have sent even the group request.
      EXPECT_TRUE(layer.codes(kSystem).empty()) << c.model;
    }
    device->close();
  }
}

TEST_F(DeviceSettingsTest, DriverKeptAndClicheSettings) {
  startModel(57);
  EXPECT_EQ(read(182), L"СИС. АДМИНИСТРАТОР");
  EXPECT_EQ(read(9), L"1");
  writeText(182, L"Петров");
  write(9, 0);
  EXPECT_EQ(read(182), L"Петров");
  EXPECT_EQ(read(9), L"0");
  EXPECT_TRUE(layer.codes(kSystem).empty());
  // An empty line still counts as pending, so blanking a line isn't taken for no change.
  writeText(186, L"");
  EXPECT_TRUE(device->hasPendingClicheLines());
}

TEST_F(DeviceSettingsTest, CommitInItsOrder) {
  struct Case {
    int model;
    bool thirdGroupCommit;
    std::vector<std::string> miniPos;
  };
  // In the second row the register doesn't support the third group's commit; the expected codes
  // stay the same, so the driver still asks and carries on. Model 82 adds one commit on the
  // mini-POS channel.
  const Case cases[] = {{57, true, {}}, {57, false, {}}, {82, true, {"(" + kCommitCode}}};
  for (const Case& c : cases) {
    startModel(c.model);
    model.with([&](P5Sim::RegisterState& state) {
      state.settingsGroups.commits.clear();
      state.settingsGroups.thirdGroupCommitSupported = c.thirdGroupCommit;
    });
    Utils::Properties in, out, user;
    device->commitSettings(in, out, user);
    EXPECT_EQ(systemCodes(), (std::vector<std::string>{"(" + kCommitCode, ")" + kCommitCode, "0" + kCommitCode}));
    EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"QD"})) << c.model;
    EXPECT_EQ(layer.codes(kMiniPos), c.miniPos) << c.model;
    EXPECT_EQ(model.state().userMemory.commits, 1);
    device->close();
    // The counter lives in the register, which all rows share; without this the second row would
    // count 2.
    model.with([](P5Sim::RegisterState& state) { state.userMemory.commits = 0; });
  }
}

TEST_F(DeviceSettingsTest, CommitThatCannotWriteTheDriverFileFailsNamingIt) {
  startModel(57);
  // The tables folder is a file: nothing can be written under it.
  std::filesystem::remove_all(home / "tables");
  std::ofstream(home / "tables") << "x";
  Utils::Properties in, out, user;
  try {
    device->commitSettings(in, out, user);
    ADD_FAILURE() << "the commit succeeded";
  } catch (const Utils::Exception& error) {
    // The message has to name the file that failed. The empty system log below shows that the
    // driver's file is written before any settings group is committed.
    EXPECT_EQ(error.code(), LIBPLIX_ERROR_FILE_NOT_FOUND);
    EXPECT_NE(error.description().find(L"00106100000123.json"), std::wstring::npos) << error.description();
  }
  EXPECT_TRUE(layer.codes(kSystem).empty());
}

TEST_F(DeviceSettingsTest, ResetRunsTheRegisterFirstThenTheDriverFileThenThePictures) {
  startModel(57);
  // Changed and committed first, so the reset finds a driver file that differs from the defaults.
  writeText(182, L"Петров");
  Utils::Properties in, out, user;
  device->commitSettings(in, out, user);
  model.with(
      [](P5Sim::RegisterState& state) { state.settingsGroups.field(kSystem, ')', 'B', 1) = P5Sim::bytesOf("2"); });
  layer.clearCommands();
  // The register first; the picture store's clearing then asks the serial
  // that names its folder.
  EXPECT_EQ(errorOf([&] { device->resetSettings(in, out, user); }), 0);
  ASSERT_FALSE(layer.codes(kFiscal).empty());
  EXPECT_EQ(layer.codes(kFiscal)[0], "r" + kCommitCode);
  EXPECT_EQ(model.state().settingsGroups.resets, 1);
  EXPECT_EQ(groupField(')', 'B', 1), P5Sim::bytesOf("0"));
  EXPECT_EQ(read(182), L"СИС. АДМИНИСТРАТОР");
}

TEST_F(DeviceSettingsTest, OfdChannelSwitchAndTheRelaySetting) {
  std::vector<std::string> calls;
  startModel(94);
  device->setNetworkRelay(std::make_unique<RecordingRelay>(calls, true));
  Utils::Properties in, out, user;
  // Model 94 refuses both switches even with a relay present, and the relay must not be touched.
  EXPECT_EQ(errorOf([&] { device->disableOfdChannel(in, out, user); }), LIBPLIX_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(errorOf([&] { device->enableOfdChannel(in, out, user); }), LIBPLIX_ERROR_NOT_SUPPORTED);
  EXPECT_TRUE(calls.empty());
  // Closing the device stops its relay.
  device->close();
  EXPECT_EQ(calls, (std::vector<std::string>{"stop"}));
  calls.clear();

  startModel(57);
  calls.clear();  // the first device's end stopped its relay once more
  // Without a relay both succeed doing nothing.
  device->disableOfdChannel(in, out, user);
  device->enableOfdChannel(in, out, user);
  device->setNetworkRelay(std::make_unique<RecordingRelay>(calls, true));
  // Five calls leave three entries: an enable adds a start only when the relay was stopped before
  // it, so the first and the last enable leave no trace, while each disable calls stop, even twice
  // in a row.
  device->enableOfdChannel(in, out, user);
  device->disableOfdChannel(in, out, user);
  device->disableOfdChannel(in, out, user);
  device->enableOfdChannel(in, out, user);
  device->enableOfdChannel(in, out, user);
  EXPECT_EQ(calls, (std::vector<std::string>{"stop", "stop", "start"}));

  // Setting 276: the caller's 5 is the register's 0 and switches the relay
  // on; anything else off.
  calls.clear();
  // The relay set by hand is removed so that the factory has to supply the one that setting 276
  // switches on.
  device->setNetworkRelay(nullptr);
  device->setNetworkRelayFactory([&calls] { return std::make_unique<RecordingRelay>(calls); });
  write(276, 5);
  EXPECT_EQ(groupField('(', 'A', 0), P5Sim::bytesOf("0"));
  EXPECT_EQ(read(276), L"5");
  write(276, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop"}));
  device->close();

  // With another OFD channel of the driver the relay is left alone.
  calls.clear();
  Settings own;
  own.OfdChannel = 1;
  startModel(57, own);
  device->setNetworkRelayFactory([&calls] { return std::make_unique<RecordingRelay>(calls); });
  write(276, 5);
  EXPECT_TRUE(calls.empty());
}

// Start-up switches the relay on when the register reaches the fiscal-data
// operator through the driver (setting 276 is 5) and the driver's OFD
// channel is the protocol's own.
TEST_F(DeviceSettingsTest, StartUpSwitchesTheRelayOnOnlyWhenBothSayTheDriverCarries) {
  std::vector<std::string> calls;
  // Repeats startModel by hand because the relay factory must be in place before init, where
  // start-up decides about the relay.
  const auto startWithRelay = [&](int ofdChannel) {
    Settings own;
    own.OfdChannel = ofdChannel;
    device = std::make_unique<Quen50FiscalPrinter>(nullptr, own, MarkingTable());
    device->setNetworkRelayFactory([&calls] { return std::make_unique<RecordingRelay>(calls); });
    auto port = std::make_unique<P5Sim::SimPort>(reg, true);
    port->open();
    device->transport()->setTimings(Quen50Timings::scaled(50));
    device->init(57, port.release(), tableOf(57), nullptr);
  };
  struct Case {
    uint32_t setting;
    int ofdChannel;
    std::vector<std::string> calls;
  };
  // Only the first row meets both conditions; each of the others breaks one.
  const Case cases[] = {
      {5, LIBPLIX_OFD_CHANNEL_PROTO, {"start"}},
      {5, 1, {}},
      {1, LIBPLIX_OFD_CHANNEL_PROTO, {}},
  };
  for (const Case& c : cases) {
    // A first device stores setting 276 in the register; the second one, started below, must find
    // it there.
    startModel(57);
    write(276, c.setting);
    device->close();
    // Drops the stop that closing the previous row's device recorded.
    calls.clear();
    startWithRelay(c.ofdChannel);
    EXPECT_EQ(calls, c.calls) << c.setting << " " << c.ofdChannel;
    device->close();
  }
}

TEST_F(DeviceSettingsTest, BaudRateSettlesAndConfirmsTheLink) {
  startModel(57);
  write(236, 115200);
  // The port here isn't a serial one, so nothing is reopened, yet the pause and the status request
  // still follow. The 1000 milliseconds are recorded, not slept.
  EXPECT_EQ(settingsPauses, (std::vector<int>{1000}));
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"01"}));
}

TEST_F(DeviceSettingsTest, BaudRateOnASerialLineReopensItAtTheNewRate) {
  settingsPauses.clear();
  std::vector<std::string> events;
  device = std::make_unique<Quen50FiscalPrinter>(nullptr, Settings(), MarkingTable());
  // The fixture's startModel can only make a SimPort, and this test needs a serial port that notes
  // its closing, rate and opening.
  auto port = std::make_unique<SimSerialPort>(reg, events);
  port->open();
  // Kept as a plain pointer for the checks, as release passes ownership to the device.
  SimSerialPort* serial = port.get();
  device->transport()->setTimings(Quen50Timings::scaled(50));
  device->init(57, port.release(), tableOf(57), nullptr);
  device->setSleep(recordSettingsPause);
  layer.clearCommands();
  events.clear();
  write(236, 57600);
  EXPECT_EQ(groupField('(', 'B', 1), P5Sim::bytesOf("4"));  // the list's device value
  // The rate is set between closing and opening, so the reopened line already runs at it when the
  // status request goes out.
  EXPECT_EQ(events, (std::vector<std::string>{"close", "rate 57600", "open"}));
  EXPECT_EQ(serial->baudRate(), 57600);
  EXPECT_EQ(device->settings().BaudRate, 57600);
  EXPECT_EQ(settingsPauses, (std::vector<int>{1000}));
  EXPECT_EQ(layer.codes(kFiscal), (std::vector<std::string>{"01"}));
  // The port records into this test's list: it goes first.
  device->close();
  device.reset();
}

TEST_F(DeviceSettingsTest, MarkingServerAddressRemakesTheEngine) {
  startModel(57);
  const IMarkingImpl* before = device->markingImpl();
  ASSERT_NE(before, nullptr);
  writeText(1000, L"ism.example");
  EXPECT_NE(device->markingImpl(), before);
  const IMarkingImpl* second = device->markingImpl();
  write(37, 1);  // any other setting keeps it
  EXPECT_EQ(device->markingImpl(), second);
}

TEST_F(DeviceSettingsTest, MonitoringRecord) {
  struct Case {
    int merge;
    bool all;
    bool marks;
  };
  // Merge value 1 sets mergeAll alone, 2 sets mergeMarks alone and 0 neither.
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}}) {
    Settings own;
    own.MergeReceiptItems = c.merge;
    own.AutoTimeSync = true;
    // A firmware that merges items: start-up keeps the setting.
    model.with([](P5Sim::RegisterState& s) { s.info.versions[4] = "5.12.0"; });
    startModel(57, own);
    const Monitoring::MonitoringDeviceSettings record = device->getMonitoringDeviceSettings();
    EXPECT_EQ(record.mergeAll, c.all);
    EXPECT_EQ(record.mergeMarks, c.marks);
    EXPECT_TRUE(record.autoTimeSync);
    EXPECT_FALSE(record.autoMeasurementUnit);
    EXPECT_EQ(record.electronically, 0);
    EXPECT_FALSE(record.nonFiscal);
    EXPECT_FALSE(record.receiptSize);
    EXPECT_EQ(record.deviceSettings.at(299), L"0");
    EXPECT_EQ(record.deviceSettings.at(253), L"2");  // the list's key of the device value 1
    EXPECT_EQ(record.deviceSettings.begin()->first <= 4, true);
    device->close();
  }
}

TEST_F(DeviceSettingsTest, MonitoringWatchesItsThirtySixSettings) {
  startModel(57);
  LogTest::LogCapture log;
  const Monitoring::MonitoringDeviceSettings record = device->getMonitoringDeviceSettings();
  std::set<int> watched{4, 16, 46, 56, 57, 58, 62, 299, 350, 372, 378, 379, 383, 385, 386, 387};
  for (int number = 184; number <= 193; ++number) watched.insert(number);
  for (int number = 244; number <= 248; ++number) watched.insert(number);
  for (int number = 253; number <= 257; ++number) watched.insert(number);
  // Sixteen single numbers, ten from 184 to 193 and two runs of five make 36; the check catches a
  // duplicate or a slip in the expected list itself.
  ASSERT_EQ(watched.size(), 36u);
  std::set<int> numbers;
  for (const auto& [number, value] : record.deviceSettings) numbers.insert(number);
  // The register answers every one of them; the record holds no other.
  EXPECT_EQ(numbers, watched);
  EXPECT_EQ(log.count(L"MON:"), 0);
}

TEST_F(DeviceSettingsTest, MonitoringReadsTheCacheAndSkipsWhatFails) {
  // The cache goes into the test's own folder, where the first record finds none of the fields
  // that are written later.
  platform.fake->folders[Utils::HostFolder::Cache] = (home / "cache").string();
  startModel(57);
  {
    LogTest::LogCapture log;
    const Monitoring::MonitoringDeviceSettings empty = device->getMonitoringDeviceSettings();
    EXPECT_EQ(empty.electronically, 0);
    EXPECT_FALSE(empty.nonFiscal);
    EXPECT_EQ(log.count(L"MON:"), 0);
  }
  Utils::setCacheField(L"00106100000123.json", "electronicReceiptsCount", Json::Value(7));
  Utils::setCacheField(L"00106100000123.json", "nonFiscalModeIsUsed", Json::Value(true));
  // Counted while the groups still answer, as the base for the number of settings lost after the
  // refusal.
  const size_t all = device->getMonitoringDeviceSettings().deviceSettings.size();
  // The register refuses the group of settings 62 and 372.
  layer.refuse(kSystem, ")B", P5Sim::WireCode::of(0x3432));
  // Started after the base count, so it holds only the warnings of the one reading below.
  LogTest::LogCapture log;
  const Monitoring::MonitoringDeviceSettings record = device->getMonitoringDeviceSettings();
  EXPECT_EQ(record.electronically, 7);
  EXPECT_TRUE(record.nonFiscal);
  EXPECT_FALSE(record.receiptSize);
  EXPECT_EQ(record.deviceSettings.count(62), 0u);
  EXPECT_EQ(record.deviceSettings.count(372), 0u);
  // One warning line for each setting left out, and nothing else is lost.
  EXPECT_LT(record.deviceSettings.size(), all);
  EXPECT_EQ(static_cast<size_t>(log.count(L"MON: Не удалось считать настройку")), all - record.deviceSettings.size());
  EXPECT_TRUE(log.contains(L"MON: Не удалось считать настройку 62: [", "FiscalPrinter"));
  EXPECT_TRUE(log.contains(L"MON: Не удалось считать настройку 372: [", "FiscalPrinter"));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen::QueryTest
