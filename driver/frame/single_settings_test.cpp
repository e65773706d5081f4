/*
 * Tests the text table through its round trip: fill from a record, change texts, build a record,
 * and sometimes fill again from the result. The fixture starts each test with a table filled from
 * default settings. Tests that need another starting point, such as an empty table or another host
 * terminal, make their own.
 */
#include "driver/frame/single_settings.h"

#include <gtest/gtest.h>

#include "driver/frame/frame_test_support.h"

namespace Plix10::FiscalPrinter {
namespace {

class SingleSettingsTest : public Testing::ProductDeviceFixture {
 protected:
  void SetUp() override {
    // The base set-up runs before Settings() is constructed, because the defaults depend on the
    // host terminal.
    ProductDeviceFixture::SetUp();
    table.fill(Settings());
  }
  SingleSettings table;
};

TEST_F(SingleSettingsTest, FillWritesAll33KeysInTheirTextForms) {
  EXPECT_EQ(SingleSettings::keys().size(), 33u);
  // Equal sizes also prove that no key is listed twice, since the map would merge duplicates.
  EXPECT_EQ(table.table().size(), SingleSettings::keys().size());
  EXPECT_EQ(table.get(L"Model"), L"500");
  EXPECT_EQ(table.get(L"Port"), L"3");
  EXPECT_EQ(table.get(L"BaudRate"), L"115200");
  EXPECT_EQ(table.get(L"AutoReconnect"), L"1");
  EXPECT_EQ(table.get(L"UseDocumentsJournal"), L"0");
  EXPECT_EQ(table.get(L"AccessPassword"), L"");
  EXPECT_EQ(table.get(L"UsbDevicePath"), L"auto");
}

TEST_F(SingleSettingsTest, ChangesAreStagedUntilBuilt) {
  table.set(L"Model", L"93");
  EXPECT_EQ(table.get(L"Model"), L"93");
  // Filling again from the active settings discards what was not applied.
  table.fill(Settings());
  EXPECT_EQ(table.get(L"Model"), L"500");

  table.set(L"Model", L"93");
  const Settings applied = table.build();
  EXPECT_EQ(applied.Model, 93);
}

TEST_F(SingleSettingsTest, UnknownNamesAreKeptAndIgnored) {
  EXPECT_EQ(table.get(L"NoSuchKey"), L"");
  // Checked right after the get() above, to show that reading an unknown name left no entry
  // behind.
  EXPECT_EQ(table.table().count(L"NoSuchKey"), 0u);
  table.set(L"Custom", L" value ");
  // The extra name has no row, so the built record still equals the defaults.
  EXPECT_EQ(table.build(), Settings());
  table.fill(Settings());
  EXPECT_EQ(table.get(L"Custom"), L" value ");
}

TEST_F(SingleSettingsTest, ConversionsNeverFail) {
  struct Case {
    const wchar_t* key;
    const wchar_t* text;
    int want;
  };
  // Leading space is accepted but trailing text is not: " 4800" gives 4800, while "115200 " and
  // "115200.0" give 0. The port -1 passes through because no range is checked.
  const Case cases[] = {
      {L"BaudRate", L"9600", 9600},  {L"BaudRate", L"115200 ", 0}, {L"BaudRate", L"115200.0", 0},
      {L"BaudRate", L" 4800", 4800}, {L"Model", L"abc", 0},        {L"Model", L"", 0},
      {L"IPPort", L"-1", -1},
  };
  for (const Case& c : cases) {
    // A new table for each case, so the text of an earlier case cannot affect the result.
    SingleSettings fresh;
    fresh.fill(Settings());
    fresh.set(c.key, c.text);
    const Settings s = fresh.build();
    // Any key other than the first two falls through to IPPort, so a case with a new key needs its
    // own branch.
    const int value = std::wstring(c.key) == L"BaudRate" ? s.BaudRate
                      : std::wstring(c.key) == L"Model"  ? s.Model
                                                         : s.IPPort;
    EXPECT_EQ(value, c.want) << c.key << "=" << c.text;
  }
}

TEST_F(SingleSettingsTest, BooleanTexts) {
  struct Case {
    const wchar_t* text;
    bool want;
  };
  const Case cases[] = {{L"1", true},     {L"7", true},    {L"-1", true}, {L"0", false},
                        {L"true", false}, {L"yes", false}, {L"", false}};
  for (const Case& c : cases) {
    table.set(L"AutoReconnect", c.text);
    EXPECT_EQ(table.build().AutoReconnect, c.want) << c.text;
  }
}

TEST_F(SingleSettingsTest, AppliedValuesReadBackNormalised) {
  table.set(L"AutoReconnect", L"true");
  // "+9600" parses to 9600 and is written back without the sign. The table shows the normalised
  // forms only after it is filled from the built record; build() leaves the stored texts as they
  // were.
  table.set(L"BaudRate", L"+9600");
  table.set(L"RemoteServerAddr", L"  srv:5555 ");
  const Settings applied = table.build();
  EXPECT_FALSE(applied.AutoReconnect);
  table.fill(applied);
  EXPECT_EQ(table.get(L"AutoReconnect"), L"0");
  EXPECT_EQ(table.get(L"BaudRate"), L"9600");
  EXPECT_EQ(table.get(L"RemoteServerAddr"), L"srv:5555");
}

TEST_F(SingleSettingsTest, BlankServerAddressSelectsNoRemoteConnection) {
  table.set(L"RemoteServerAddr", L"    ");
  EXPECT_EQ(table.build().RemoteServerAddr, L"");
  table.set(L"RemoteServerAddr", L" host:1 ");
  EXPECT_EQ(table.build().RemoteServerAddr, L"host:1");
}

TEST_F(SingleSettingsTest, EveryPortKindsFieldsAreApplied) {
  table.set(L"Port", L"2");
  table.set(L"ComFile", L"/dev/ttyS9");
  table.set(L"MACAddress", L"01:02:03:04:05:06");
  const Settings s = table.build();
  EXPECT_EQ(s.Port, 2);
  // Fields not set here keep their defaults: build() copies every field whatever the Port value
  // is.
  EXPECT_EQ(s.IPAddress, L"192.168.1.10");
  EXPECT_EQ(s.IPPort, 5555);
  EXPECT_EQ(s.ComFile, L"/dev/ttyS9");
  EXPECT_EQ(s.MACAddress, L"01:02:03:04:05:06");
}

TEST_F(SingleSettingsTest, MissingKeysAreAddedWithEmptyText) {
  SingleSettings empty;
  const Settings s = empty.build();
  EXPECT_EQ(empty.table().size(), 33u);
  // 0 and not the default 500, because the missing key was read as empty text.
  EXPECT_EQ(s.Model, 0);
  EXPECT_EQ(s.IPAddress, L"");
  EXPECT_FALSE(s.AutoReconnect);
}

TEST_F(SingleSettingsTest, FillStartsFromHostTerminalDefaults) {
  // Must come before Settings() is constructed. The fixture's own table was filled earlier with
  // the general defaults, so a new one is used.
  setProductDevice("term-f1");
  SingleSettings fresh;
  fresh.fill(Settings());
  EXPECT_EQ(fresh.get(L"Model"), L"94");
  EXPECT_EQ(fresh.get(L"ComFile"), L"/dev/ttyS0");
}

TEST_F(SingleSettingsTest, PasswordsAreNeverLogged) {
  EXPECT_TRUE(SingleSettings::isSecret(L"AccessPassword"));
  EXPECT_TRUE(SingleSettings::isSecret(L"UserPassword"));
  EXPECT_FALSE(SingleSettings::isSecret(L"Model"));
  EXPECT_EQ(SingleSettings::logValue(L"UserPassword", L"3141"), L"");
  EXPECT_EQ(SingleSettings::logValue(L"Model", L"93"), L"93");
  // The table itself keeps the password for the device.
  table.set(L"UserPassword", L"3141");
  EXPECT_EQ(table.build().UserPassword, L"3141");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
