// The Android driver service device through the C interface against a fake
// service: the request text, reply reading, recovery by "getLastResult"
// that never repeats a request, files in Base64, and the local rules.
#include <fstream>

#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/remote/fake_peer_test_util.h"
#include "driver/remote/remote_handle_test_util.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

using Testing::FakeAndroidService;
using Reply = FakeAndroidService::Reply;

// Adds the zero byte that ends a reply on the wire. It is built by count because appending the
// literal "\0" would add nothing: a C string stops at its first zero.
std::string nul(const std::string& text) { return text + std::string(1, '\0'); }

// Start-up answers for every test; the rest is the test's.
Reply startUpReply(const std::string& request) {
  // Requests are told apart by plain text search, so the exact spelling without spaces matters.
  // The flags call has no value member and cannot match the two searches below.
  if (request.find("libplix_read_model_flags") != std::string::npos)
    return {nul(R"({"result":{"error":0},"data":{"params":[{"id":65736,"type":2,"value":true}]}})")};
  if (request.find(R"("value":16)") != std::string::npos)
    return {nul(R"({"data":{"params":[{"id":65559,"type":3,"value":"0012345678"}]}})")};
  if (request.find(R"("value":17)") != std::string::npos)
    return {nul(R"({"data":{"params":[{"id":65544,"type":0,"value":99}]}})")};
  // An empty object, with neither result nor data, counts as success. Tests that set no handler
  // rely on this for their calls after opening.
  return {nul("{}")};
}

// Joins the device under test to a fake service on the local host. Start-up requests get fixed
// answers, so a test's handler sees only the calls the test makes itself.
class AndroidDeviceTest : public Testing::RemoteHandleTest {
 protected:
  void SetUp() override {
    RemoteTimings timings;
    // A short pause keeps the reconnect tests quick, and the low reply limit lets the endless
    // reply hit its bound after little data.
    timings.androidReconnectPause = 20;
    timings.androidReplyLimit = 100000;
    registerRemoteDetectors(timings);
    // The lambda looks at the handler member anew for each request, so a test can set or replace
    // it after openOk() without registering anything again.
    service.setHandler([this](const std::string& request) {
      Reply reply = startUpReply(request);
      if (handler && !isStartUp(request)) reply = handler(request);
      return reply;
    });
    RemoteHandleTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked here
    // before the settings are written.
    if (HasFatalFailure()) return;
    setting(LIBPLIX_SETTING_MODEL, L"99999");
    setting(LIBPLIX_SETTING_PORT, L"2");
    setting(LIBPLIX_SETTING_IPADDRESS, L"127.0.0.1");
    // The port is taken from the running fake service, not fixed in the test.
    setting(LIBPLIX_SETTING_IPPORT, std::to_wstring(service.port()));
    setting(LIBPLIX_SETTING_REMOTE_TIMEOUT, L"2000");
  }
  // The second text is deliberately a prefix: "value":1 matches both start-up queries, 16 and 17.
  // It also matches any other query whose value begins with 1, and such a request would never
  // reach the test's handler.
  static bool isStartUp(const std::string& request) {
    return request.find("libplix_read_model_flags") != std::string::npos ||
           request.find(R"("id":65587,"type":0,"value":1)") != std::string::npos;
  }

  FakeAndroidService service;
  // While this is empty, startUpReply() answers every request.
  std::function<Reply(const std::string&)> handler;
};

// Whole strings are compared, so this pins the member order (methodName, params, type), the lack
// of spaces and the order of the three calls. A change in how the JSON is written shows up here
// first.
TEST_F(AndroidDeviceTest, StartUpAsksFlagsSerialAndModelWithExactTexts) {
  openOk();
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], R"({"methodName":"libplix_read_model_flags","type":"methodCall"})");
  EXPECT_EQ(requests[1],
            R"({"methodName":"libplix_query_data","params":[{"id":65587,"type":0,"value":16}],"type":"methodCall"})");
  EXPECT_EQ(requests[2],
            R"({"methodName":"libplix_query_data","params":[{"id":65587,"type":0,"value":17}],"type":"methodCall"})");
  EXPECT_TRUE(logged(L"Установлен таймаут для работы с Kavro: 2000 мс"));
}

// Each setter has its own JSON form: a byte array becomes a list of unsigned numbers (0xFF goes
// out as 255), a bool becomes true and wide text becomes UTF-8. The full comparison also proves
// that 65603 is absent.
TEST_F(AndroidDeviceTest, ValuesOfEveryTypeGoOutAsThePartSays) {
  openOk();
  const unsigned char bytes[] = {0x01, 0xFF, 0x00};
  libplix_set_param_bytearray(handle, 65600, bytes, 3);
  libplix_set_param_bool(handle, 65601, 1);
  libplix_set_param_str(handle, 65602, L"Привет");
  libplix_set_user_param_int(handle, 65603, 5);  // the user list is never sent
  ASSERT_EQ(libplix_beep(handle), 0);
  EXPECT_EQ(service.requests().back(),
            "{\"methodName\":\"libplix_beep\",\"params\":[{\"id\":65600,\"type\":4,\"value\":[1,255,0]},"
            "{\"id\":65601,\"type\":2,\"value\":true},{\"id\":65602,\"type\":3,\"value\":\"Привет\"}],"
            "\"type\":\"methodCall\"}");
}

// An error in the result must not stop the reading of data. The 5 expected for 65544 differs from
// the 99 given at start-up, so it can only come from the failing reply.
TEST_F(AndroidDeviceTest, AServiceErrorKeepsItsOutputs) {
  openOk();
  handler = [](const std::string&) {
    return Reply{nul(R"({"result":{"error":2,"description":"Нет бумаги"},"data":{"params":[)"
                     R"({"id":65559,"type":3,"value":"77"},{"id":65544,"type":0,"value":5}]}})")};
  };
  EXPECT_EQ(code(libplix_beep(handle)), 2);
  EXPECT_EQ(description(), L"Нет бумаги");
  EXPECT_EQ(libplix_get_param_int(handle, 65544), 5u);
}

// Each text arrives complete with its zero byte, so the failure lies in the reading: no JSON, a
// root that is no object, a result that is no object, a text as id and a text as error code.
TEST_F(AndroidDeviceTest, UnreadableRepliesAreNoConnection) {
  openOk();
  for (const std::string& text :
       {std::string("not json"), std::string("[1,2]"), std::string(R"({"result":"x"})"),
        std::string(R"({"data":{"params":[{"id":"a"}]}})"), std::string(R"({"result":{"error":"2"}})")}) {
    SCOPED_TRACE(text);
    handler = [&](const std::string&) { return Reply{nul(text)}; };
    EXPECT_EQ(code(libplix_beep(handle)), LIBPLIX_ERROR_NO_CONNECTION);
  }
}

// The service lost the connection after the request: the device reconnects
// and asks for the kept reply; the request itself never goes out twice.
TEST_F(AndroidDeviceTest, ALostReplyIsAskedForAgainNeverTheRequest) {
  openOk();
  // The reply is lost in two ways: the service closes instead of replying, or it sends nothing and
  // then closes. Both must lead to the same recovery.
  for (const bool closeBefore : {true, false}) {
    SCOPED_TRACE(closeBefore);
    handler = [&](const std::string& request) {
      // The recovery request is this bare word, not a JSON method call, hence the comparison with
      // the whole text.
      if (request == "getLastResult")
        return Reply{nul(R"({"data":{"params":[{"id":65559,"type":3,"value":"kept"}]}})")};
      Reply lost;
      lost.closeBefore = closeBefore;
      lost.closeAfter = !closeBefore;
      lost.bytes = "";  // the reply never arrives
      return lost;
    };
    const size_t before = service.requests().size();
    ASSERT_EQ(libplix_beep(handle), 0) << std::string(description().begin(), description().end());
    const auto requests = service.requests();
    // Exactly two more requests: the call itself and one getLastResult. A repeated beep would make
    // it three.
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_NE(requests[before].find("libplix_beep"), std::string::npos);
    EXPECT_EQ(requests[before + 1], "getLastResult");
    // "kept" differs from the start-up serial number, so the outputs were really taken from the
    // recovered reply.
    wchar_t serial[32] = {};
    libplix_get_param_str(handle, LIBPLIX_PARAM_SERIAL_NUMBER, serial, 32);
    EXPECT_EQ(std::wstring(serial), L"kept");
  }
}

// A service that stays away: reconnect attempts, each failure a warning,
// until the answer timeout has passed; the request is not repeated.
TEST_F(AndroidDeviceTest, AnUnreachableServiceEndsInNoConnectionAfterTheAnswerTimeout) {
  // Set before openOk(), because the timeout is taken over when the device opens. The small value
  // also bounds how long this test waits.
  setting(LIBPLIX_SETTING_REMOTE_TIMEOUT, L"300");
  openOk();
  handler = [this](const std::string&) {
    // The service leaves only once the request has reached it, so the call is already under way
    // when the connection fails and every reconnect finds nobody.
    service.goAway();
    return Reply{std::string()};
  };
  EXPECT_EQ(code(libplix_beep(handle)), LIBPLIX_ERROR_NO_CONNECTION);
  EXPECT_TRUE(logged(L"Потеря связи с Андроид-сервисом: ["));
  // The call is still the last request received, so no reconnect got as far as asking for the kept
  // reply.
  EXPECT_NE(service.requests().back().find("libplix_beep"), std::string::npos);
}

// Here reconnecting works, but the service closes on every request, getLastResult included. The
// call then has to end with an error instead of going out again.
TEST_F(AndroidDeviceTest, NoReplyToGetLastResultIsNoConnection) {
  openOk();
  handler = [](const std::string&) {
    Reply lost;
    lost.closeBefore = true;
    return lost;
  };
  EXPECT_EQ(code(libplix_beep(handle)), LIBPLIX_ERROR_NO_CONNECTION);
  EXPECT_EQ(service.requests().back(), "getLastResult");
}

TEST_F(AndroidDeviceTest, FilesTravelInBase64) {
  openOk();
  const std::string missing = ::testing::TempDir() + "android-missing.bin";
  // Removes a leftover of an earlier run, which would turn the expected error into an upload.
  std::remove(missing.c_str());
  const size_t before = service.requests().size();
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, std::wstring(missing.begin(), missing.end()).c_str());
  EXPECT_EQ(code(libplix_upload_picture_from_file(handle)), LIBPLIX_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(service.requests().size(), before);  // nothing went out

  const std::string upload = ::testing::TempDir() + "android-upload.bin";
  // The temporary stream is destroyed at the end of this statement, so the data is written and the
  // file closed before the upload reads it.
  std::ofstream(upload, std::ios::binary) << std::string(5000, 'x');
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, std::wstring(upload.begin(), upload.end()).c_str());
  ASSERT_EQ(libplix_upload_picture_from_file(handle), 0);
  const std::string request = service.requests().back();
  const size_t value = request.find(R"("value":")");
  ASSERT_NE(value, std::string::npos);
  // The searched text is 9 characters long, so value + 9 is the first character of the content.
  // Base64 turns each started group of 3 bytes into 4 characters: 5000 bytes make 1667 groups, or
  // 6668 characters. Base64 has no quotes, so the next quote ends the value.
  EXPECT_EQ(request.find('"', value + 9) - (value + 9), 6668u);
  EXPECT_NE(request.find(R"("write":false)"), std::string::npos);

  const std::string download = ::testing::TempDir() + "android-download.bin";
  handler = [](const std::string&) {
    // AQL/ decodes to 01 02 FF and AA== to the single byte 00. The sample thus covers a high byte,
    // a zero byte and padding.
    return Reply{nul(R"({"data":{"params":[{"id":65585,"type":3,"value":"AQL/AA=="}]}})")};
  };
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, std::wstring(download.begin(), download.end()).c_str());
  ASSERT_EQ(libplix_download_picture(handle), 0);
  // For a download the parameter goes out without a value and with write set to true, the reverse
  // of the upload, to ask the service to fill it in.
  EXPECT_NE(service.requests().back().find(R"({"id":65585,"type":3,"write":true})"), std::string::npos);
  std::ifstream file(download, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The length is given because the last byte is zero and would otherwise be dropped from the
  // expected text.
  EXPECT_EQ(written, std::string("\x01\x02\xFF\x00", 4));

  // The handler still supplies good content, so the error comes from the target path, whose folder
  // does not exist.
  libplix_set_param_str(handle, LIBPLIX_PARAM_FILENAME, L"/nonexistent-folder/picture.bin");
  EXPECT_EQ(code(libplix_download_picture(handle)), LIBPLIX_ERROR_FILE_NOT_FOUND);
}

// A peer that never ends its reply must not take the caller's memory.
TEST_F(AndroidDeviceTest, AReplyWithoutItsNulIsCutOffAtTheBound) {
  openOk();
  handler = [](const std::string&) {
    Reply endless;
    // Every request is answered this way, so asking for the kept reply would run into the same
    // endless stream. The bound is the 100000 set in SetUp.
    endless.streamWithoutEnd = true;
    return endless;
  };
  EXPECT_EQ(code(libplix_beep(handle)), LIBPLIX_ERROR_NO_CONNECTION);
  // The cut-off reply leaves no model value behind: the parameter reads 0.
  EXPECT_EQ(libplix_get_param_int(handle, LIBPLIX_PARAM_MODEL), 0u);
}

// The setting as written, and the end of the log line that names the timeout really used.
struct TimeoutCase {
  const wchar_t* setting;
  const wchar_t* logged;
};

// A value out of range is replaced by 600000, not moved to the nearest bound: 900000 gives 600000,
// while 899999 is kept.
TEST_F(AndroidDeviceTest, TheAnswerTimeoutTakesOneTo899999Milliseconds) {
  for (const TimeoutCase c : {TimeoutCase{L"0", L"600000 мс"}, TimeoutCase{L"899999", L"899999 мс"},
                              TimeoutCase{L"900000", L"600000 мс"}, TimeoutCase{L"-3", L"600000 мс"}}) {
    setting(LIBPLIX_SETTING_REMOTE_TIMEOUT, c.setting);
    openOk();
    EXPECT_TRUE(logged(std::wstring(L"Установлен таймаут для работы с Kavro: ") + c.logged)) << c.setting;
    // The timeout is read on opening, so each round needs a closed device before the next
    // openOk().
    libplix_close(handle);
  }
}

// Only the port differs from the fixture's working settings, where it is 2, so the refusal is due
// to it alone.
TEST_F(AndroidDeviceTest, ThePortMustBeTcp) {
  setting(LIBPLIX_SETTING_PORT, L"0");
  EXPECT_EQ(code(libplix_open(handle)), LIBPLIX_ERROR_INVALID_SETTINGS);
  EXPECT_EQ(description(), L"Способ связи с ККТ не поддерживается");
}

TEST_F(AndroidDeviceTest, OnlyTheGuiMappingAndRemoteCallsGoToTheService) {
  openOk();
  handler = [](const std::string&) {
    return Reply{nul(R"({"data":{"params":[{"id":65653,"type":3,"value":"{}"}]}})")};
  };
  libplix_set_param_str(handle, LIBPLIX_PARAM_MAPPING_KEY, L"GuiParametersMapping");
  ASSERT_EQ(libplix_util_mapping(handle), 0);
  EXPECT_NE(service.requests().back().find("libplix_util_mapping"), std::string::npos);
  const size_t before = service.requests().size();
  // The key set for the first call does not carry over to the second. Parameters have to be set
  // again before each call.
  EXPECT_EQ(code(libplix_util_mapping(handle)), 8);  // no key
  libplix_set_param_str(handle, LIBPLIX_PARAM_MAPPING_KEY, L"SomeOtherKey");
  libplix_util_mapping(handle);
  // Covers both calls since the count was taken: the one without a key and the one with an unknown
  // key are settled locally.
  EXPECT_EQ(service.requests().size(), before);

  libplix_set_param_str(handle, LIBPLIX_PARAM_SCRIPT_CODE, L"1;");
  // This flag is what sends the script to the service.
  libplix_set_param_bool(handle, LIBPLIX_PARAM_REMOTE_CALL, 1);
  ASSERT_EQ(libplix_exec_driver_script(handle), 0);
  EXPECT_NE(service.requests().back().find("libplix_exec_driver_script"), std::string::npos);
}

TEST_F(AndroidDeviceTest, SecretsStayOutOfTheDebugLines) {
  openOk();
  handler = [](const std::string& request) {
    // Only the reading of the setting gets the secret back; other calls get an empty success.
    if (request.find("libplix_read_device_setting") == std::string::npos) return Reply{nul("{}")};
    return Reply{nul(R"({"data":{"params":[{"id":65651,"type":3,"value":"ReadBack-270"}]}})")};
  };
  libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, 270);
  ASSERT_EQ(libplix_read_device_setting(handle), 0);
  // Two further ways for a secret to reach a request: a parameter that is itself a password, and a
  // password member inside a JSON text parameter.
  libplix_set_param_str(handle, LIBPLIX_PARAM_USER_PASSWORD, L"Password-65573");
  libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, LR"({"type":"x","AccessPassword":"Json-Secret"})");
  ASSERT_EQ(libplix_beep(handle), 0);
  EXPECT_FALSE(logged(L"ReadBack-270"));
  EXPECT_FALSE(logged(L"Password-65573"));
  EXPECT_FALSE(logged(L"Json-Secret"));
  // Hiding applies to the log lines only; the service must still receive the real password.
  EXPECT_NE(service.requests().back().find("Password-65573"), std::string::npos);
  // Shows that outgoing requests are logged at all. Without it the checks above would also pass on
  // an empty log.
  EXPECT_TRUE(logged(L"> {"));
}

// The service carries JSON tasks out itself: a task that reads setting 270
// by a method call gets the value back without the number, and a settings
// task handed on inside a method call's string names it there. The lines
// of both exchanges show neither value; the wire carries both.
TEST_F(AndroidDeviceTest, SecretSettingsInForwardedTaskTextsStayOutOfTheLog) {
  openOk();
  handler = [](const std::string& request) {
    if (request.find("libplix_process_json") == std::string::npos) return Reply{nul("{}")};
    // The parameter's value is itself JSON text, hence the escaped quotes. Nothing in it mentions
    // 270, so only the request tells that the answer is secret.
    return Reply{nul(
        R"({"data":{"params":[{"id":65645,"type":3,"value":"{\"params\":[{\"id\":65651,\"type\":3,\"value\":\"Answer-270\"}]}"}]}})")};
  };
  libplix_set_param_str(
      handle, LIBPLIX_PARAM_JSON_DATA,
      LR"({"type":"methodCall","methodName":"libplix_read_device_setting","params":[{"id":65650,"type":0,"value":270}]})");
  ASSERT_EQ(libplix_process_json(handle), 0);
  handler = [](const std::string&) { return Reply{nul("{}")}; };
  // The secret lies two texts deep: the task's own parameter holds another task as a string, and
  // the number 270 stands only in that inner one.
  libplix_set_param_str(
      handle, LIBPLIX_PARAM_JSON_DATA,
      LR"({"type":"methodCall","methodName":"libplix_process_json","params":[{"id":65645,"type":3,"value":)"
      LR"("{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":270,\"value\":\"Nested-270\"}]}"}]})");
  ASSERT_EQ(libplix_process_json(handle), 0);
  EXPECT_FALSE(logged(L"Answer-270"));
  EXPECT_FALSE(logged(L"Nested-270"));
  EXPECT_NE(service.requests().back().find("Nested-270"), std::string::npos);
}

// Every form of a forwarded task text that the task reader takes: a key
// that names setting 270 by its whole part, the user password among a
// method call's parameters, a nested text after a comment or a byte-order
// mark, a member given twice and text after the root. No line shows the
// secret; the wire carries each text unchanged.
TEST_F(AndroidDeviceTest, EveryFormOfAForwardedTaskKeepsItsSecretOutOfTheLog) {
  openOk();
  handler = [](const std::string&) { return Reply{nul("{}")}; };
  // The secret occurs word for word in the task, so one string serves to search both the wire and
  // the log.
  struct Case {
    const wchar_t* secret;
    std::wstring task;
  };
  const Case kCases[] = {
      {L"Fw1-fraction-SeCReT",
       LR"({"type":"setDeviceParameters","deviceParameters":[{"key":270.5,"value":"Fw1-fraction-SeCReT"}]})"},
      {L"Fw2-user-SeCReT",
       LR"({"type":"methodCall","methodName":"libplix_beep","params":[{"id":65573,"type":3,"value":"Fw2-user-SeCReT"}]})"},
      {L"Fw3-comment-SeCReT",
       LR"({"type":"methodCall","methodName":"libplix_process_json","params":[{"id":65645,"type":3,"value":)"
       LR"("/*c*/{\"deviceParameters\":[{\"key\":270,\"value\":\"Fw3-comment-SeCReT\"}]}"}]})"},
      {L"Fw4-bom-SeCReT",
       L"{\"type\":\"methodCall\",\"methodName\":\"libplix_process_json\",\"params\":[{\"id\":65645,\"type\":3,"
       L"\"value\":\"\uFEFF{\\\"deviceParameters\\\":[{\\\"key\\\":270,\\\"value\\\":\\\"Fw4-bom-SeCReT\\\"}]}\"}]}"},
      {L"Fw5-twice-SeCReT",
       LR"({"type":"setDeviceParameters","deviceParameters":[{"key":270,"value":"Fw5-twice-SeCReT"}],"deviceParameters":[]})"},
      {L"Fw6-trailing-SeCReT",
       LR"({"type":"getDeviceStatus"} {"deviceParameters":[{"key":270,"value":"Fw6-trailing-SeCReT"}]})"},
  };
  for (const Case& c : kCases) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, c.task.c_str());
    ASSERT_EQ(libplix_process_json(handle), 0) << Utils::Encodings::wstr_to_utf8(c.secret);
    // The secrets hold only letters, digits and hyphens, which JSON escaping leaves alone, so they
    // can be found even in a nested text.
    EXPECT_NE(service.requests().back().find(Utils::Encodings::wstr_to_utf8(c.secret)), std::string::npos);
  }
  // Checked after all tasks have run, so a secret that shows up only in the lines of a later call
  // is found too.
  for (const Case& c : kCases) EXPECT_FALSE(logged(c.secret)) << Utils::Encodings::wstr_to_utf8(c.secret);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Remote
