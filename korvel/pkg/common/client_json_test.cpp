/*
 * Tests the named input checks directly, then the readers that apply them to JSON. The reader
 * tests compare whole error messages, so a change in wording, in a check's name or in the order in
 * which fields are read shows up here. Models and baud rates come from testLists(), which makes
 * the accepted values independent of any real configuration.
 */
#include "korvel/pkg/common/client_json.h"

#include <gtest/gtest.h>

namespace Korvel::Common {
namespace {

using Plix10::Services::errorText;

// Model 58 and baud rate 1200 are left out on purpose of these lists: the tests below use them as
// the refused values.
InputLists testLists() {
  InputLists lists;
  lists.models = {500, 57};
  lists.baudRates = {9600, 115200};
  return lists;
}

// The good and bad ids meet at the length limit: 16 characters pass and 17 fail. The Cyrillic id
// is short enough, so it is its letters that are refused.
TEST(NamedChecks, DeviceIdMacAndUrl) {
  EXPECT_TRUE(isDeviceID("KKT"));
  EXPECT_TRUE(isDeviceID("a_b-C9"));
  EXPECT_TRUE(isDeviceID("0123456789abcdef"));
  for (const char* bad : {"", "0123456789abcdefg", "kkt 1", "ккт", "a/b", "a.b"}) EXPECT_FALSE(isDeviceID(bad)) << bad;

  // An empty address is valid, which lets a client send "mac":"" without an error.
  EXPECT_TRUE(isMac(""));
  EXPECT_TRUE(isMac("00:1a:2B:3c:4D:5e"));
  // The bad addresses have, in turn, five groups, dashes for colons, a digit outside hexadecimal
  // and no separators.
  for (const char* bad : {"00:1a:2b:3c:4d", "00-1a-2b-3c-4d-5e", "00:1a:2b:3c:4d:5g", "001a2b3c4d5e"})
    EXPECT_FALSE(isMac(bad)) << bad;

  // The scheme is matched in any letter case, and user info, a bracketed IPv6 host and a port are
  // all allowed.
  for (const char* good : {"http://host/cb", "HTTPS://host:8443/a?b=c", "https://user@[::1]:80/x", "hTtP://h"})
    EXPECT_TRUE(isUrl(good)) << good;
  // Besides a wrong or missing scheme, these cover a space in the host, a control character, a
  // port that is not a number and a broken percent escape.
  for (const char* bad :
       {"ftp://host/", "host/cb", "", "http://ho st/", "http://host/\x01", "http://host:8x/", "https://h/%zz"})
    EXPECT_FALSE(isUrl(bad)) << bad;
}

TEST(NamedChecks, ListsComeFromTheCaller) {
  const InputLists lists = testLists();
  EXPECT_TRUE(isValidModel(57, lists));
  EXPECT_FALSE(isValidModel(58, lists));
  EXPECT_TRUE(isValidBaudRate(9600, lists));
  EXPECT_FALSE(isValidBaudRate(1200, lists));
  for (const char* port : {"com", "usb", "tcp", "bluetooth"}) EXPECT_TRUE(isValidPort(port, lists));
  // Port names are case-sensitive, unlike URL schemes.
  EXPECT_FALSE(isValidPort("COM", lists));
  EXPECT_TRUE(isValidOfdChannel("none", lists));
  EXPECT_TRUE(isValidOfdChannel("auto", lists));
  EXPECT_FALSE(isValidOfdChannel("2", lists));
}

// One text covers the ways to leave a field out: baudRate is null, port is absent, and
// otherSettings is missing as a whole object. The member "unknown" must not cause an error.
TEST(ClientJson, ADeviceChangeKeepsWhatWasNotGiven) {
  auto device =
      readDeviceVar(R"({"id":"KKT2","name":"Касса","connectionSettings":{"model":57,"baudRate":null,"ipPort":65535},)"
                    R"("isActive":true,"unknown":1})",
                    testLists());
  // ASSERT ends the test here on an error, before the record is dereferenced below.
  ASSERT_TRUE(device) << errorText(device.error());
  EXPECT_EQ(device->ID, "KKT2");
  EXPECT_EQ(device->Name, "Касса");
  ASSERT_TRUE(device->connectionSettings);
  EXPECT_EQ(device->connectionSettings->Model, 57u);
  EXPECT_FALSE(device->connectionSettings->BaudRate);
  // 65535 is the highest port accepted; the table in the next test refuses 65536.
  EXPECT_EQ(device->connectionSettings->IPPort, 65535);
  EXPECT_FALSE(device->connectionSettings->Port);
  EXPECT_FALSE(device->otherSettings);
  EXPECT_EQ(device->IsActive, true);
  EXPECT_FALSE(device->IsDefault);
}

TEST(ClientJson, TheFirstFailingFieldIsNamed) {
  // One character over the limit of 128 for a name.
  const std::string longName(129, 'x');
  // 17 characters, one over the limit of 16; the Cyrillic letters make it 30 bytes in UTF-8.
  const std::string longPassword = "пароль-длиннее-16";
  // Each row pairs a text with the exact message expected. In the row with both a bad port and a
  // bad model, the port stands first in the text, yet the model is reported: the order of binding
  // counts, not the client's. The next row drops the model, and the same port is then the one
  // named.
  const std::pair<std::string, std::string> table[] = {
      {R"({"name":"x"})", R"(field "id": is required)"},
      {R"({"id":"a b"})", R"(field "id": failed the check "deviceID")"},
      {R"({"id":"K","name":")" + longName + R"("})", R"(field "name": is longer than 128 characters)"},
      {R"({"id":"K","connectionSettings":{"model":58}})",
       R"(field "connectionSettings.model": failed the check "valid_model")"},
      {R"({"id":"K","connectionSettings":{"port":"lpt","model":58}})",
       R"(field "connectionSettings.model": failed the check "valid_model")"},
      {R"({"id":"K","connectionSettings":{"port":"lpt"}})",
       R"(field "connectionSettings.port": failed the check "valid_port")"},
      {R"({"id":"K","connectionSettings":{"baudRate":1200}})",
       R"(field "connectionSettings.baudRate": failed the check "valid_baudrate")"},
      {R"({"id":"K","connectionSettings":{"ipPort":65536}})",
       R"(field "connectionSettings.ipPort": is not a whole number from 0 to 65535)"},
      {R"({"id":"K","connectionSettings":{"ipPort":-1}})",
       R"(field "connectionSettings.ipPort": is not a whole number from 0 to 65535)"},
      {R"({"id":"K","connectionSettings":{"mac":"00:11"}})",
       R"(field "connectionSettings.mac": failed the check "mac")"},
      {R"({"id":"K","connectionSettings":{"ofdChannel":"2"}})",
       R"(field "connectionSettings.ofdChannel": failed the check "valid_ofd_channel")"},
      {R"({"id":"K","connectionSettings":{"userPassword":")" + longPassword + R"("}})",
       R"(field "connectionSettings.userPassword": is longer than 16 characters)"},
      {R"({"id":"K","connectionSettings":{"com":1}})", R"(field "connectionSettings.com": is not a text)"},
      {R"({"id":"K","otherSettings":{"scriptsPath":")" + std::string(257, 'p') + R"("}})",
       R"(field "otherSettings.scriptsPath": is longer than 256 characters)"},
      {R"({"id":"K","isDefault":"yes"})", R"(field "isDefault": is not a boolean)"},
      {R"([1])", "the body is not a JSON object"},
  };
  // A text that is wrongly accepted ends the test before error() is read, while a wrong message
  // fails only its own row and the loop goes on.
  for (const auto& [text, expected] : table) {
    auto device = readDeviceVar(text, testLists());
    ASSERT_FALSE(device) << text;
    EXPECT_EQ(errorText(device.error()), expected) << text;
  }
}

// The text breaks off after 10 characters, so the reader stops at column 11, just past the comma.
TEST(ClientJson, TextThatIsNotJsonIsRefusedWithThePosition) {
  auto device = readDeviceVar(R"({"id":"K",)", testLists());
  ASSERT_FALSE(device);
  // Only the position is looked for, which leaves the rest of the parser's wording free to change.
  EXPECT_NE(errorText(device.error()).find("Column 11"), std::string::npos) << errorText(device.error());
  // Single quotes are not JSON, and the strict reader refuses them.
  EXPECT_FALSE(readGlobalSettingsVar("{'scriptsPath':1}"));
}

TEST(ClientJson, RequestLockAndSettings) {
  auto request = readRequest(R"({"uuid":"u1","callbacks":{"resultUrl":"http://h/cb"},"request":[{"type":"a"}]})");
  ASSERT_TRUE(request) << errorText(request.error());
  EXPECT_EQ(request->UUID, "u1");
  ASSERT_TRUE(request->callbacks);
  EXPECT_EQ(request->callbacks->ResultURL, "http://h/cb");
  EXPECT_TRUE(request->RequestBodyJson.isArray());
  // The input has no spaces inside the body, so the text written anew equals what was sent.
  EXPECT_EQ(request->RequestBodyString, R"([{"type":"a"}])");

  // An empty array counts as a given body, so the missing uuid is the only fault in this text.
  EXPECT_EQ(errorText(readRequest(R"({"request":[]})").error()), R"(field "uuid": is required)");
  EXPECT_EQ(errorText(readRequest(R"({"uuid":"u"})").error()), R"(field "request": is required)");
  // The uuid and the body are both valid here, which leaves the callback address as the one fault,
  // named by its nested path.
  EXPECT_EQ(errorText(readRequest(R"({"uuid":"u","request":{},"callbacks":{"resultUrl":"ftp://x"}})").error()),
            R"(field "callbacks.resultUrl": failed the check "url")");
  auto noCallback = readRequest(R"({"uuid":"u","request":{}})");
  ASSERT_TRUE(noCallback);
  EXPECT_FALSE(noCallback->callbacks);

  // The id is valid, so the reader gets as far as the missing lockUuid.
  EXPECT_EQ(errorText(readLock(R"({"id":"K"})").error()), R"(field "lockUuid": is required)");
  auto lock = readLock(R"({"lockUuid":"L"})");
  ASSERT_TRUE(lock);
  // A lock without an id is accepted, and its ID stays empty.
  EXPECT_EQ(lock->ID, "");
  EXPECT_EQ(errorText(readDeviceID(R"({"id":"K K"})").error()), R"(field "id": failed the check "deviceID")");

  auto settings = readGlobalSettingsVar(R"({"deleteRequestsAfter":60,"blockQueueOnPrintErrors":true})");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->DeleteRequestsAfter, 60u);
  EXPECT_EQ(settings->BlockQueueOnPrintErrors, true);
  EXPECT_FALSE(settings->ScriptsPath);
  // The same limit as in otherSettings, but at the root the field is named without a prefix.
  EXPECT_EQ(errorText(readGlobalSettingsVar(R"({"scriptsPath":")" + std::string(257, 'p') + R"("})").error()),
            R"(field "scriptsPath": is longer than 256 characters)");
}

}  // namespace
}  // namespace Korvel::Common
