/*
 * Fixes how Settings gets its values: built-in defaults, overrides chosen by the product device
 * name, JSON parsing, and the texts written back. The constructor applies the device overrides, so
 * a test sets the name before it creates the object. parse changes an existing object and leaves
 * the keys of other port kinds unread, which is why many tests compare the result with a fresh
 * Settings that has just the expected fields changed. Unusable settings raise an exception with
 * code 9, whose description names the key, or is empty when the text as a whole is no JSON object.
 */
#include "driver/frame/settings.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/frame/frame_test_support.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {
namespace {

using Testing::ProductDeviceFixture;

class SettingsTest : public ProductDeviceFixture {};

// The driver error that parsing the text raises; fails the test when none.
Utils::Exception parseError(const std::wstring& json) {
  Settings settings;
  try {
    settings.parse(json);
  } catch (const Utils::Exception& error) {
    return error;
  }
  // ADD_FAILURE doesn't leave the function, so something must still be returned; code 0 can't be
  // mistaken for the 9 that callers expect.
  ADD_FAILURE() << "no error for the settings text";
  return Utils::Exception(0, L"");
}

// These values are the baseline for the other tests, where a default-constructed Settings stands
// for everything a text doesn't set.
TEST_F(SettingsTest, DefaultsOnAnOrdinaryDevice) {
  const Settings s;
  EXPECT_EQ(s.Model, 500);
  EXPECT_EQ(s.Port, 3);
  EXPECT_EQ(s.BaudRate, 115200);
  EXPECT_EQ(s.Bits, 8);
  EXPECT_EQ(s.Parity, 0);
  EXPECT_EQ(s.StopBits, 0);
  EXPECT_EQ(s.IPAddress, L"192.168.1.10");
  EXPECT_EQ(s.IPPort, 5555);
  EXPECT_EQ(s.MACAddress, L"FF:FF:FF:FF:FF:FF");
  EXPECT_EQ(s.ComFile, L"/dev/ttyMT1");
  EXPECT_EQ(s.UsbDevicePath, L"auto");
  EXPECT_EQ(s.OfdChannel, 2);
  EXPECT_TRUE(s.AutoEnableBluetooth);
  EXPECT_FALSE(s.AutoDisableBluetooth);
  EXPECT_TRUE(s.AutoReconnect);
  EXPECT_EQ(s.RemoteServerConnectionTimeout, 10000);
  EXPECT_EQ(s.AutoTimeSyncTime, 15);
  EXPECT_EQ(s.TimeZone, 2);
  EXPECT_EQ(s.RemoteTimeout, 0);
  EXPECT_EQ(s.AccessPassword, L"");
  EXPECT_EQ(s.UserPassword, L"");
  EXPECT_EQ(s.RemoteServerAddr, L"");
}

// LibraryPath and ScriptsPath survive a reset. DocumentsJournalPath doesn't, although it is a path
// too, and goes back to its default with the model and the password.
TEST_F(SettingsTest, ResetKeepsThePathsOnly) {
  Settings s;
  s.LibraryPath = L"/lib";
  s.ScriptsPath = L"/scripts";
  s.Model = 93;
  s.AccessPassword = L"secret";
  s.DocumentsJournalPath = L"/journal";
  s.reset();
  Settings expected;
  expected.LibraryPath = L"/lib";
  expected.ScriptsPath = L"/scripts";
  EXPECT_EQ(s, expected);
}

TEST_F(SettingsTest, HostTerminalOverrides) {
  struct Case {
    const char* device;
    int model, port, baudRate;
    const wchar_t* comFile;
    const wchar_t* ipAddress;
    int ipPort;
  };
  // Each row lists the full result, so a field that an override should leave alone is checked as
  // well. For example, term-d moves to localhost but keeps port 5555, term-e also changes the port
  // to 6555, and term-f2 alone changes the baud rate and the serial line.
  const Case cases[] = {
      {"term-a1", 86, 0, 115200, L"/dev/ttyMT1", L"192.168.1.10", 5555},
      {"term-a4", 86, 0, 115200, L"/dev/ttyMT1", L"192.168.1.10", 5555},
      {"term-b2", 90, 0, 115200, L"/dev/ttyMT1", L"192.168.1.10", 5555},
      {"term-c1", 91, 0, 115200, L"/dev/ttyMT1", L"192.168.1.10", 5555},
      {"term-d", 89, 2, 115200, L"/dev/ttyMT1", L"localhost", 5555},
      {"term-e", 50, 2, 115200, L"/dev/ttyMT1", L"localhost", 6555},
      {"term-f2", 94, 0, 460800, L"/dev/ttyS0", L"192.168.1.10", 5555},
      // Exact, case-sensitive comparison.
      {"TERM-F2", 500, 3, 115200, L"/dev/ttyMT1", L"192.168.1.10", 5555},
      {"term-f", 500, 3, 115200, L"/dev/ttyMT1", L"192.168.1.10", 5555},
      {"", 500, 3, 115200, L"/dev/ttyMT1", L"192.168.1.10", 5555},
  };
  for (const Case& c : cases) {
    // Must come before the constructor, which picks the overrides from the current name.
    setProductDevice(c.device);
    const Settings s;
    EXPECT_EQ(s.Model, c.model) << c.device;
    EXPECT_EQ(s.Port, c.port) << c.device;
    EXPECT_EQ(s.BaudRate, c.baudRate) << c.device;
    EXPECT_EQ(s.ComFile, c.comFile) << c.device;
    EXPECT_EQ(s.IPAddress, c.ipAddress) << c.device;
    EXPECT_EQ(s.IPPort, c.ipPort) << c.device;
    EXPECT_EQ(s.OfdChannel, 2) << c.device;
  }
}

// The name changes between two pairs of calls in one process, so an answer remembered from the
// first call would fail the second pair.
TEST_F(SettingsTest, TerminalTestsReadThePropertyAfresh) {
  setProductDevice("term-f1");
  EXPECT_TRUE(Settings::isHostTerminalF());
  EXPECT_FALSE(Settings::isKavroTerminalA());
  setProductDevice("term-a2");
  EXPECT_FALSE(Settings::isHostTerminalF());
  EXPECT_TRUE(Settings::isKavroTerminalA());
}

TEST_F(SettingsTest, OnlyTheChosenPortsKeysAreRead) {
  Settings s;
  // Port 2 reads the IP keys and skips those of the other ports. Reading the array in BaudRate or
  // the object in MACAddress would raise an error, while reading ComFile or UsbDevicePath would
  // store "17" or "x" and break the comparison. An unknown key is ignored.
  s.parse(
      LR"({"Model": 500, "Port": 2, "IPAddress": "10.0.0.5", "IPPort": 7777,
              "ComFile": 17, "BaudRate": [1], "MACAddress": {}, "UsbDevicePath": "x", "Unknown": []})");
  Settings expected;
  expected.Model = 500;
  expected.Port = 2;
  expected.IPAddress = L"10.0.0.5";
  expected.IPPort = 7777;
  EXPECT_EQ(s, expected);
}

TEST_F(SettingsTest, PortKindsAndTheirDefaults) {
  Settings com;
  // The line's speed and bits are optional and keep their defaults; ComFile has none to fall back
  // on here and must be given, as RequiredKeys shows.
  com.parse(LR"({"Model": 93, "Port": 0, "ComFile": "/dev/ttyS3"})");
  EXPECT_EQ(com.ComFile, L"/dev/ttyS3");
  EXPECT_EQ(com.BaudRate, 115200);
  EXPECT_EQ(com.Bits, 8);

  Settings usb;
  usb.parse(LR"({"Model": 93, "Port": 1})");
  EXPECT_EQ(usb.UsbDevicePath, L"");  // empty and "auto" both choose automatically

  Settings bt;
  bt.parse(LR"({"Model": 93, "Port": 3, "MACAddress": "00:11:22:33:44:55", "AutoEnableBluetooth": false})");
  EXPECT_EQ(bt.MACAddress, L"00:11:22:33:44:55");
  EXPECT_FALSE(bt.AutoEnableBluetooth);
  EXPECT_FALSE(bt.AutoDisableBluetooth);

  // A port number outside 0 to 3 is accepted as it is and asks for no connection keys. Later tests
  // use Port 7 for this reason, to get a valid text with few keys.
  Settings other;
  other.parse(LR"({"Model": 93, "Port": 7, "OfdChannel": 1})");
  EXPECT_EQ(other.Port, 7);
  EXPECT_EQ(other.OfdChannel, 1);
}

TEST_F(SettingsTest, RequiredKeys) {
  struct Case {
    const wchar_t* json;
    const wchar_t* description;
  };
  // An absent key and a key holding null give different messages. The first problem met is the one
  // reported: with Model null and MACAddress absent the error names Model, and with both Model and
  // Port absent it names Model again.
  const Case cases[] = {
      {LR"({"Port": 0, "ComFile": "/dev/ttyS0"})", L"Отсутствует обязательная настройка [Model]"},
      {LR"({"Model": 500})", L"Отсутствует обязательная настройка [Port]"},
      {LR"({"Model": 500, "Port": 0})", L"Отсутствует обязательная настройка [ComFile]"},
      {LR"({"Model": 500, "Port": 2, "IPAddress": null, "IPPort": 1})", L"Отсутствует значение настройки [IPAddress]"},
      {LR"({"Model": 500, "Port": 2, "IPAddress": "h"})", L"Отсутствует обязательная настройка [IPPort]"},
      {LR"({"Model": 500, "Port": 3})", L"Отсутствует обязательная настройка [MACAddress]"},
      {LR"({"Model": null, "Port": 3})", L"Отсутствует значение настройки [Model]"},
      // A remote server does not make Model and Port optional.
      {LR"({"RemoteServerAddr": "host:1"})", L"Отсутствует обязательная настройка [Model]"},
  };
  for (const Case& c : cases) {
    const Utils::Exception error = parseError(c.json);
    EXPECT_EQ(error.code(), 9) << c.json;
    EXPECT_EQ(error.description(), c.description) << c.json;
  }
}

TEST_F(SettingsTest, IntegerConversions) {
  struct Case {
    const wchar_t* value;
    bool converts;
    int want;
  };
  // A string must be a whole decimal number: a leading space passes, a trailing space, a fraction,
  // a hex prefix or no digits at all don't. Fractions given as numbers are cut toward zero, so
  // -3.9 becomes -3. 2147483647 is the largest int, and one more is refused instead of wrapping.
  // Null counts as 0 because BaudRate is optional.
  const Case cases[] = {
      {L"\"9600\"", true, 9600}, {L"\" 9600\"", true, 9600},
      {L"9600.7", true, 9600},   {L"-3.9", true, -3},
      {L"true", true, 1},        {L"false", true, 0},
      {L"null", true, 0},        {L"2147483647", true, 2147483647},
      {L"\"9600 \"", false, 0},  {L"\"9600.0\"", false, 0},
      {L"\"0x2580\"", false, 0}, {L"\"\"", false, 0},
      {L"2147483648", false, 0}, {L"1e12", false, 0},
      {L"[9600]", false, 0},     {L"{}", false, 0},
  };
  for (const Case& c : cases) {
    // Port 0 is what makes parse read BaudRate at all. Model and Port are given as strings, so the
    // same conversion is checked for required keys.
    const std::wstring json =
        LR"({"Model": "93", "Port": "0", "ComFile": "/dev/x", "BaudRate": )" + std::wstring(c.value) + L"}";
    if (c.converts) {
      Settings s;
      s.parse(json);
      EXPECT_EQ(s.BaudRate, c.want) << c.value;
      EXPECT_EQ(s.Model, 93);
      EXPECT_EQ(s.Port, 0);
    } else {
      const Utils::Exception error = parseError(json);
      EXPECT_EQ(error.code(), 9) << c.value;
      EXPECT_EQ(error.description(), L"Не удалось получить значение настройки [BaudRate]") << c.value;
    }
  }
}

TEST_F(SettingsTest, BooleanConversions) {
  struct Case {
    const wchar_t* value;
    int want;  // 0 false, 1 true, -1 cannot be converted
  };
  // A number is true when it isn't zero, and 0.5 shows that it isn't cut to an integer first.
  // Strings are refused, even "true", unlike in the integer conversion. Null gives false although
  // the default of AutoReconnect is true.
  const Case cases[] = {{L"true", 1}, {L"false", 0}, {L"0", 0},    {L"2", 1},         {L"-1", 1},
                        {L"0.0", 0},  {L"0.5", 1},   {L"null", 0}, {L"\"true\"", -1}, {L"[]", -1}};
  for (const Case& c : cases) {
    const std::wstring json = LR"({"Model": 500, "Port": 7, "AutoReconnect": )" + std::wstring(c.value) + L"}";
    if (c.want >= 0) {
      Settings s;
      s.parse(json);
      EXPECT_EQ(s.AutoReconnect, c.want == 1) << c.value;
    } else {
      EXPECT_EQ(parseError(json).description(), L"Не удалось получить значение настройки [AutoReconnect]") << c.value;
    }
  }
}

TEST_F(SettingsTest, StringConversions) {
  Settings s;
  // Numbers and booleans are stored as their JSON text, also for a required key such as IPAddress.
  // Null in the optional ScriptsPath gives an empty string, not an error.
  s.parse(
      LR"({"Model": 500, "Port": 2, "IPAddress": 192, "IPPort": 1, "LibraryPath": true,
              "ScriptsPath": null, "DocumentsJournalPath": "Журнал", "UserPassword": -5})");
  EXPECT_EQ(s.IPAddress, L"192");
  EXPECT_EQ(s.LibraryPath, L"true");
  EXPECT_EQ(s.ScriptsPath, L"");
  EXPECT_EQ(s.DocumentsJournalPath, L"Журнал");
  EXPECT_EQ(s.UserPassword, L"-5");
  // Objects have no text form, so they are refused with the message for a failed conversion, not
  // the one for a missing value.
  EXPECT_EQ(parseError(LR"({"Model": 500, "Port": 2, "IPAddress": {}, "IPPort": 1})").description(),
            L"Не удалось получить значение настройки [IPAddress]");
}

TEST_F(SettingsTest, RemoteServerAddressIsTrimmed) {
  Settings s;
  s.parse(LR"({"Model": 500, "Port": 7, "RemoteServerAddr": "  10.1.1.1:5555  "})");
  EXPECT_EQ(s.RemoteServerAddr, L"10.1.1.1:5555");
  // The same object is parsed again: a text of nothing but spaces trims to empty and replaces the
  // earlier address instead of leaving it in place.
  s.parse(LR"({"Model": 500, "Port": 7, "RemoteServerAddr": "   "})");
  EXPECT_EQ(s.RemoteServerAddr, L"");
}

TEST_F(SettingsTest, TextsThatAreNoObjectGiveAnEmptyDescription) {
  // Nesting too deep for the JSON library is one more text that is no settings.
  const std::wstring deep(100000, L'[');
  // Valid JSON of another kind, broken JSON and too deep nesting all end the same way. The row
  // that starts with a good Model and Port shows that a readable beginning doesn't help when the
  // rest can't be parsed.
  const std::wstring texts[] = {L"[1, 2]",
                                L"\"text\"",
                                L"42",
                                L"null",
                                L"",
                                L"{\"Model\": ",
                                L"not json",
                                deep,
                                LR"({"Model": 93, "Port": 7, "X": )" + deep,
                                std::wstring(300, L'{')};
  for (const std::wstring& json : texts) {
    const Utils::Exception error = parseError(json);
    // The code is the same 9 as for a bad key, so callers can tell the two cases apart by the
    // empty description.
    EXPECT_EQ(error.code(), 9) << json.substr(0, 40);
    EXPECT_EQ(error.description(), L"") << json.substr(0, 40);
  }
}

// parse isn't all or nothing: it stores each field as it reads it and throws at the first missing
// one. Here the path, model and port are already replaced when IPAddress turns out to be absent. A
// caller that must keep its old settings on failure has to parse into a separate object.
TEST_F(SettingsTest, FieldsReadBeforeAFaultKeepTheirNewValues) {
  Settings s;
  try {
    s.parse(LR"({"LibraryPath": "/new", "Model": 93, "Port": 2})");
    FAIL() << "IPAddress is required";
  } catch (const Utils::Exception&) {
  }
  EXPECT_EQ(s.LibraryPath, L"/new");
  EXPECT_EQ(s.Model, 93);
  EXPECT_EQ(s.Port, 2);
}

TEST_F(SettingsTest, SerializeJsonWritesAll33Members) {
  const Json::Value json = Settings().serializeJson();
  // A new member in the JSON form has to be counted here. Empty passwords are written as empty
  // strings, not left out, and numbers and booleans keep their JSON types instead of becoming
  // text.
  EXPECT_EQ(json.size(), 33u);
  EXPECT_TRUE(json["AccessPassword"].isString());
  EXPECT_EQ(json["AccessPassword"].asString(), "");
  EXPECT_EQ(json["UserPassword"].asString(), "");
  EXPECT_TRUE(json["Model"].isInt());
  EXPECT_EQ(json["Model"].asInt(), 500);
  EXPECT_TRUE(json["AutoReconnect"].isBool());
  EXPECT_EQ(json["ComFile"].asString(), "/dev/ttyMT1");
  EXPECT_EQ(json["UsbDevicePath"].asString(), "auto");
}

TEST_F(SettingsTest, RoundTripKeepsTheChosenPortsFields) {
  Settings original;
  // Port 3 decides what comes back: the Bluetooth fields and the general ones are read, while the
  // IP, serial and USB fields below are changed on purpose to show that they aren't.
  original.Model = 93;
  original.Port = 3;
  original.MACAddress = L"01:02:03:04:05:06";
  original.AutoEnableBluetooth = false;
  original.AutoDisableBluetooth = true;
  original.AccessPassword = L"пароль";
  original.DocumentsJournalPath = L"/data/журнал.db";
  original.UseDocumentsJournal = true;
  original.IPAddress = L"10.0.0.1";
  original.BaudRate = 9600;
  original.UsbDevicePath = L"/dev/bus/usb/001";
  original.TimeZone = 7;
  original.RemoteServerAddr = L"srv:1";

  Settings copy;
  // The text carries the real passwords, otherwise AccessPassword couldn't survive the trip;
  // serializeForLog is the form without them.
  copy.parse(original.serialize());
  Settings expected = original;
  // These three belong to other ports, so the copy still has its own defaults in them.
  expected.IPAddress = L"192.168.1.10";
  expected.BaudRate = 115200;
  expected.UsbDevicePath = L"auto";
  EXPECT_EQ(copy, expected);
}

TEST_F(SettingsTest, SerializeIsIndentedTextWithUtf8KeptAsItIs) {
  Settings s;
  s.DocumentsJournalPath = L"/журнал";
  const std::wstring text = s.serialize();
  EXPECT_EQ(text.front(), L'{');
  EXPECT_EQ(text.back(), L'\n');
  EXPECT_NE(text.find(L"\n   \"DocumentsJournalPath\" : \"/журнал\""), std::wstring::npos) << text.size();
}

TEST_F(SettingsTest, TheLogFormNeverHoldsThePasswords) {
  Settings s;
  s.AccessPassword = L"access-7731";
  s.UserPassword = L"user-9904";
  const std::wstring logged = s.serializeForLog();
  EXPECT_EQ(logged.find(L"access-7731"), std::wstring::npos);
  EXPECT_EQ(logged.find(L"user-9904"), std::wstring::npos);
  // The password members stay in the text with an empty value, so a log reader sees the same set
  // of keys as in the full form.
  EXPECT_NE(logged.find(L"\"AccessPassword\" : \"\""), std::wstring::npos);
  EXPECT_NE(logged.find(L"\"UserPassword\" : \"\""), std::wstring::npos);
  // The record itself is untouched.
  EXPECT_EQ(s.AccessPassword, L"access-7731");
}

TEST_F(SettingsTest, ReadersOptionalAndRequired) {
  Json::Value object(Json::objectValue);
  // A default Json::Value is null, so this key exists without a value, a third case beside present
  // and absent.
  object["present"] = Json::Value();
  object["number"] = 7;
  // A third argument makes a key optional, but it replaces an absent key only. A null value gives
  // the type's zero instead, so "present" reads as 0 and not 42, and as false although the default
  // is true.
  EXPECT_EQ(readAsInt(object, L"absent", 42), 42);
  EXPECT_EQ(readAsInt(object, L"present", 42), 0);
  EXPECT_EQ(readAsString(object, L"absent", L"x"), L"x");
  EXPECT_TRUE(readAsBool(object, L"absent", true));
  EXPECT_FALSE(readAsBool(object, L"present", true));
  EXPECT_TRUE(readAsBool(object, L"number"));
  EXPECT_EQ(readAsString(object, L"number"), L"7");
  try {
    // Without a default the same null is an error, and an absent key, tried next, has its own
    // message.
    readAsBool(object, L"present");
    FAIL();
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.description(), L"Отсутствует значение настройки [present]");
  }
  try {
    // The key name has to reach the message unchanged even when it isn't Latin.
    readAsString(object, L"Ключ");
    FAIL();
  } catch (const Utils::Exception& error) {
    EXPECT_EQ(error.description(), L"Отсутствует обязательная настройка [Ключ]");
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter
