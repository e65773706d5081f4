// The driver's own files in a home folder it makes itself, through the real
// Linux platform and the default log configuration: the folder and the logs
// are the owner's only, and the Wi-Fi password that the JSON tasks carry
// through method calls reaches none of them.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/driver_home_files.h"
#include "tests/p5/model_register_fixture.h"

namespace {

// A home that does not exist yet, below a fresh temporary folder; set before
// the library reads it, which it does at the first handle.
const std::string kHome = [] {
  const char* parent = std::getenv("VKD10_HOME");
  std::string pattern = (parent ? std::filesystem::path(parent).parent_path().string() : std::string("/tmp"));
  std::filesystem::create_directories(pattern);
  pattern += "/private-logs-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const char* made = mkdtemp(name.data());
  const std::string home = std::string(made ? made : "/tmp") + "/vkd10";
  setenv("VKD10_HOME", home.c_str(), 1);
  // The most open umask: every file and folder the driver makes in its home
  // must be the owner's only all the same.
  umask(0);
  return home;
}();

unsigned modeOf(const std::filesystem::path& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

class PrivateLogs : public P5Test::ModelRegisterTest {
 protected:
  void SetUp() override {
    ModelRegisterTest::SetUp();
    if (HasFatalFailure()) return;
    configure(57);
    if (HasFatalFailure()) return;
    ASSERT_EQ(libplix_open(handle), 0) << errorText();
  }
  // The result text of a task that succeeds.
  std::wstring run(const std::wstring& task) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, task.c_str());
    EXPECT_EQ(libplix_process_json(handle), 0) << errorText();
    std::vector<wchar_t> result(8192);
    libplix_get_param_str(handle, LIBPLIX_PARAM_JSON_DATA, result.data(), static_cast<int>(result.size()));
    return result.data();
  }
};

// A task text as a JSON string, to be handed on as another call's parameter.
std::wstring quoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

std::wstring settingCall(const std::wstring& method, int number, const std::wstring& value) {
  std::wstring params = L"{\"id\":65650,\"type\":0,\"value\":" + std::to_wstring(number) + L"}";
  if (!value.empty()) params += L",{\"id\":65651,\"type\":3,\"value\":\"" + value + L"\"}";
  return L"{\"type\":\"methodCall\",\"methodName\":\"" + method + L"\",\"params\":[" + params + L"]}";
}

std::wstring processJsonCall(const std::wstring& nestedTask) {
  return L"{\"type\":\"methodCall\",\"methodName\":\"libplix_process_json\",\"params\":[{\"id\":65645,\"type\":3,"
         L"\"value\":" +
         quoted(nestedTask) + L"}]}";
}

// The method calls that write and read setting 270 one by one, and the same
// calls and the settings tasks handed on to a nested JSON call: the caller
// gets the password back each time, no file in the home holds it.
TEST_F(PrivateLogs, TheWiFiPasswordInMethodCallsReachesNoFile) {
  const std::wstring password = L"Mc4-method-SeCReT";
  const std::wstring nestedPassword = L"Nj8-nested-SeCReT";
  const std::wstring taskPassword = L"Tk2-task-SeCReT";

  run(settingCall(L"libplix_write_device_setting", 269, L"visible-ssid-31"));
  run(settingCall(L"libplix_write_device_setting", 270, password));
  EXPECT_NE(run(settingCall(L"libplix_read_device_setting", 270, L"")).find(password), std::wstring::npos);
  // A list: the read of the secret setting and a read of a plain one (the
  // first result is the one read back by id).
  const std::wstring both = run(L"[" + settingCall(L"libplix_read_device_setting", 270, L"") + L"," +
                                settingCall(L"libplix_read_device_setting", 269, L"") + L"]");
  EXPECT_NE(both.find(password), std::wstring::npos) << both;

  run(processJsonCall(settingCall(L"libplix_write_device_setting", 270, nestedPassword)));
  EXPECT_NE(run(processJsonCall(settingCall(L"libplix_read_device_setting", 270, L""))).find(nestedPassword),
            std::wstring::npos);
  run(processJsonCall(L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":270,\"value\":\"" +
                      taskPassword + L"\"}]}"));
  // Two levels down: a nested call whose task is itself a nested call.
  const std::wstring deep =
      run(processJsonCall(processJsonCall(L"{\"type\":\"getDeviceParameters\",\"keys\":[269,270]}")));
  EXPECT_NE(deep.find(taskPassword), std::wstring::npos) << deep;
  ASSERT_EQ(libplix_close(handle), 0);

  const std::string everything = PlixTests::everythingWritten();
  // The log is on and holds the plain setting.
  EXPECT_NE(everything.find("visible-ssid-31"), std::string::npos);
  for (const std::wstring& secret : {password, nestedPassword, taskPassword})
    EXPECT_EQ(everything.find(std::string(secret.begin(), secret.end())), std::string::npos)
        << std::string(secret.begin(), secret.end());
}

// Forms of the settings tasks that the task reader takes as it takes the
// plain ones (a fractional key names the setting it truncates to, a nested
// text may open with a byte-order mark or a comment, a member may stand
// twice or text follow the root) and the user password among a method
// call's parameters: each is carried out, and no file holds its secret.
TEST_F(PrivateLogs, EveryFormTheTaskReaderTakesKeepsItsSecretOutOfTheLog) {
  auto writes = [](const std::wstring& key, const std::wstring& value) {
    return L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":" + key + L",\"value\":\"" + value +
           L"\"}]}";
  };
  auto methodCall = [](const std::wstring& method, const std::wstring& params) {
    return L"{\"type\":\"methodCall\",\"methodName\":\"" + method + L"\",\"params\":[" + params + L"]}";
  };
  const std::wstring userPassword = L"{\"id\":65573,\"type\":3,\"value\":\"Up3-user-SeCReT\"}";
  struct Case {
    const char* name;
    std::wstring task;
    std::wstring secret;       // must reach no file
    std::wstring storedValue;  // what setting 270 holds afterwards, when the task writes it
  };
  const Case kCases[] = {
      {"fractional key", writes(L"270.5", L"Fk1-fraction-SeCReT"), L"Fk1-fraction-SeCReT", L"Fk1-fraction-SeCReT"},
      {"fractional key in a list", L"[" + writes(L"270.999", L"Fk2-list-SeCReT") + L"]", L"Fk2-list-SeCReT",
       L"Fk2-list-SeCReT"},
      {"fractional key of a read", L"{\"type\":\"getDeviceParameters\",\"keys\":[270.25]}", L"Fk2-list-SeCReT", L""},
      {"nested text after a byte-order mark", processJsonCall(L"\uFEFF" + writes(L"270", L"Bo1-bom-SeCReT")),
       L"Bo1-bom-SeCReT", L"Bo1-bom-SeCReT"},
      {"nested text after a block comment", processJsonCall(L"/*c*/" + writes(L"270", L"Cm1-block-SeCReT")),
       L"Cm1-block-SeCReT", L"Cm1-block-SeCReT"},
      {"nested text after a line comment", processJsonCall(L"//c\n" + writes(L"270", L"Cm2-line-SeCReT")),
       L"Cm2-line-SeCReT", L"Cm2-line-SeCReT"},
      {"user password in a method call", methodCall(L"libplix_beep", userPassword), L"Up3-user-SeCReT", L""},
      {"user password in a nested method call", processJsonCall(methodCall(L"libplix_beep", userPassword)),
       L"Up3-user-SeCReT", L""},
      {"deviceParameters given twice",
       L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":270,\"value\":\"Dp1-first-SeCReT\"}],"
       L"\"deviceParameters\":[{\"key\":269,\"value\":\"plain-ssid-7\"}]}",
       L"Dp1-first-SeCReT", L"Cm2-line-SeCReT"},
      {"a value given twice",
       L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":270,\"value\":\"Dv1-"
       L"dropped-SeCReT\",\"value\":\"Dv2-kept-SeCReT\"}]}",
       L"Dv1-dropped-SeCReT", L"Dv2-kept-SeCReT"},
      {"text after the root object", L"{\"type\":\"getDeviceStatus\"}" + writes(L"270", L"Tr1-trailing-SeCReT"),
       L"Tr1-trailing-SeCReT", L"Dv2-kept-SeCReT"},
  };
  for (const Case& c : kCases) {
    run(c.task);
    if (c.storedValue.empty()) continue;
    const std::wstring read = run(L"{\"type\":\"getDeviceParameters\",\"keys\":[270]}");
    EXPECT_NE(read.find(c.storedValue), std::wstring::npos) << c.name << ": " << std::string(read.begin(), read.end());
  }
  // Checked without carrying out: the same forms are logged by the check.
  for (const std::wstring& task :
       std::vector<std::wstring>{writes(L"270.5", L"Vf1-validated-SeCReT"),
                                 L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":"
                                 L"270,\"value\":\"Vd1-validated-SeCReT\"}],\"deviceParameters\":[]}"}) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, task.c_str());
    EXPECT_EQ(libplix_validate_json(handle), 0) << errorText();
  }
  ASSERT_EQ(libplix_close(handle), 0);

  const std::string everything = PlixTests::everythingWritten();
  EXPECT_NE(everything.find("plain-ssid-7"), std::string::npos);
  for (const Case& c : kCases) {
    for (const std::wstring& secret : {c.secret, c.storedValue})
      EXPECT_EQ(everything.find(std::string(secret.begin(), secret.end())), secret.empty() ? 0 : std::string::npos)
          << c.name;
  }
  for (const char* secret : {"Vf1-validated-SeCReT", "Vd1-validated-SeCReT"})
    EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
}

// Before the handle is opened no register says which settings are secret:
// a setting that some model keeps secret is kept out of the log all the
// same, whichever way it is written; a plain one is still shown.
TEST(PrivateLogsBeforeOpening, ASecretSettingWrittenBeforeTheOpenReachesNoFile) {
  libplix_handle handle = nullptr;
  ASSERT_EQ(libplix_create(&handle), 0);
  ASSERT_EQ(libplix_set_settings(handle, L"{\"Model\":57,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":1}"), 0);
  auto write = [&](int number, const wchar_t* value) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, number);
    libplix_set_param_str(handle, LIBPLIX_PARAM_SETTING_VALUE, value);
    EXPECT_EQ(libplix_write_device_setting(handle), -1);
  };
  auto task = [&](const std::wstring& text) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, text.c_str());
    EXPECT_EQ(libplix_process_json(handle), -1);
  };
  write(269, L"unopened-ssid-5");
  write(270, L"Bw1-direct-SeCReT");
  task(L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":270,\"value\":\"Bw2-task-SeCReT\"}]}");
  task(settingCall(L"libplix_write_device_setting", 270, L"Bw3-method-SeCReT"));
  libplix_destroy(&handle);

  const std::string everything = PlixTests::everythingWritten();
  EXPECT_NE(everything.find("unopened-ssid-5"), std::string::npos);
  for (const char* secret : {"Bw1-direct-SeCReT", "Bw2-task-SeCReT", "Bw3-method-SeCReT"})
    EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
}

// A task text above the bound is refused before it is read; the log cannot
// mask what it has not read, so it shows none of the text.
TEST_F(PrivateLogs, AnOversizedTaskIsRefusedAndItsTextReachesNoFile) {
  const std::wstring password = L"Ov5-oversized-SeCReT";
  const std::wstring task = L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":270,\"value\":\"" +
                            password + L"\"}]}" + std::wstring(5u * 1024u * 1024u, L' ');
  libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, task.c_str());
  EXPECT_EQ(libplix_process_json(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 501);
  EXPECT_NE(errorText().find(L"JSON-задание слишком велико"), std::wstring::npos) << errorText();
  ASSERT_EQ(libplix_close(handle), 0);
  const std::string everything = PlixTests::everythingWritten();
  EXPECT_NE(everything.find("JSON-задание слишком велико"), std::string::npos);
  EXPECT_EQ(everything.find(std::string(password.begin(), password.end())), std::string::npos);
}

// A task text the reader refuses is carried out by nobody, but a secret
// typed into it must not reach the log either, nor one in such a text
// handed on to a nested call.
TEST_F(PrivateLogs, AnUnreadableTaskIsRefusedAndItsSecretReachesNoFile) {
  const std::wstring broken = L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":270,\"value\":";
  libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, (broken + L"\"Ur1-unreadable-SeCReT\"}]").c_str());
  EXPECT_EQ(libplix_process_json(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 501);
  libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, processJsonCall(broken + L"\"Ur2-nested-SeCReT\"}]").c_str());
  libplix_process_json(handle);  // the nested call refuses it; only the log matters here
  ASSERT_EQ(libplix_close(handle), 0);
  const std::string everything = PlixTests::everythingWritten();
  for (const char* secret : {"Ur1-unreadable-SeCReT", "Ur2-nested-SeCReT"})
    EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
}

// Settings and method-call tasks that the task's check refuses, in every
// form the reader takes them (a key as text, number, fraction, array or
// object; a byte-order mark; comments; a text handed on to a nested call):
// none is carried out, and no file holds what it would have written.
TEST_F(PrivateLogs, ARefusedSettingsOrMethodCallTaskKeepsItsValueOutOfTheLog) {
  auto writes = [](const std::wstring& key, const std::wstring& value) {
    return L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[{\"key\":" + key + L",\"value\":" + value + L"}]}";
  };
  auto call = [](const std::wstring& params) {
    return L"{\"type\":\"methodCall\",\"methodName\":\"libplix_write_device_setting\",\"params\":" + params + L"}";
  };
  struct Case {
    const char* name;
    std::wstring task;
    const char* secret;
  };
  const Case kCases[] = {
      {"key as an array", writes(L"[270]", L"\"Rk1-array-SeCReT\""), "Rk1-array-SeCReT"},
      {"key as an object", writes(L"{\"n\":270}", L"\"Rk2-object-SeCReT\""), "Rk2-object-SeCReT"},
      {"key as a text number", writes(L"\"270\"", L"\"Rk3-text-SeCReT\""), "Rk3-text-SeCReT"},
      {"key as a text", writes(L"\"wifi\"", L"\"Rk4-word-SeCReT\""), "Rk4-word-SeCReT"},
      {"key as true", writes(L"true", L"\"Rk5-bool-SeCReT\""), "Rk5-bool-SeCReT"},
      {"fractional key, value of a refused type", writes(L"270.5", L"{\"p\":\"Rk6-fraction-SeCReT\"}"),
       "Rk6-fraction-SeCReT"},
      {"plain key, value as an array", writes(L"269", L"[\"Rk7-list-SeCReT\"]"), "Rk7-list-SeCReT"},
      {"element as an array", L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":[[270,\"Rk8-element-SeCReT\"]]}",
       "Rk8-element-SeCReT"},
      {"list as an object",
       L"{\"type\":\"setDeviceParameters\",\"deviceParameters\":{\"key\":270,\"value\":\"Rk9-single-SeCReT\"}}",
       "Rk9-single-SeCReT"},
      {"after a byte-order mark", L"\uFEFF" + writes(L"[270]", L"\"Rb1-bom-SeCReT\""), "Rb1-bom-SeCReT"},
      {"after comments", L"/*c*/" + writes(L"[270]", L"\"Rb2-comment-SeCReT\"") + L"//c", "Rb2-comment-SeCReT"},
      {"nested", processJsonCall(writes(L"[270]", L"\"Rn1-nested-SeCReT\"")), "Rn1-nested-SeCReT"},
      {"nested after a comment", processJsonCall(L"//c\n" + writes(L"\"270\"", L"\"Rn2-nested-SeCReT\"")),
       "Rn2-nested-SeCReT"},
      {"method call, id as an array",
       call(L"[{\"id\":65650,\"type\":0,\"value\":270},{\"id\":[65651],\"type\":3,"
            L"\"value\":\"Rm1-id-SeCReT\"}]"),
       "Rm1-id-SeCReT"},
      {"method call, value without an id",
       call(L"[{\"id\":65650,\"type\":0,\"value\":270},{\"type\":3,\"value\":\"Rm6-no-id-SeCReT\"}]"),
       "Rm6-no-id-SeCReT"},
      {"method call, element as an array", call(L"[[65651,\"Rm2-element-SeCReT\"]]"), "Rm2-element-SeCReT"},
      {"method call, list as an object", call(L"{\"id\":65651,\"type\":3,\"value\":\"Rm3-single-SeCReT\"}"),
       "Rm3-single-SeCReT"},
      {"method call without the setting number", call(L"[{\"id\":65651,\"type\":3,\"value\":\"Rm4-alone-SeCReT\"}]"),
       "Rm4-alone-SeCReT"},
      {"method call, user password id as text", call(L"[{\"id\":\"65573\",\"type\":3,\"value\":\"Rm5-user-SeCReT\"}]"),
       "Rm5-user-SeCReT"},
      {"nested method call, id as an object",
       processJsonCall(call(L"[{\"id\":{\"n\":65573},\"type\":3,\"value\":\"Rm6-nested-SeCReT\"}]")),
       "Rm6-nested-SeCReT"},
  };
  for (const Case& c : kCases) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, c.task.c_str());
    libplix_process_json(handle);  // refused, directly or in the nested call: only the files matter
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, c.task.c_str());
    libplix_validate_json(handle);
  }
  // None was written: the register's setting still holds nothing of them.
  const std::wstring read = run(L"{\"type\":\"getDeviceParameters\",\"keys\":[269,270]}");
  // The log is on: an accepted plain setting is shown.
  run(writes(L"269", L"\"plain-ssid-refused-test\""));
  ASSERT_EQ(libplix_close(handle), 0);
  const std::string everything = PlixTests::everythingWritten();
  EXPECT_NE(everything.find("plain-ssid-refused-test"), std::string::npos);
  for (const Case& c : kCases) {
    EXPECT_EQ(read.find(std::wstring(c.secret, c.secret + std::strlen(c.secret))), std::wstring::npos) << c.name;
    EXPECT_EQ(everything.find(c.secret), std::string::npos) << c.name;
  }
}

// Whatever the driver writes in its home (log configuration and logs, the
// cache, the driver-kept settings, the document journal, the exchange file
// of a method call, the picture store, their locks and folders) is made for
// the owner only, under an open umask.
TEST_F(PrivateLogs, EveryFileTheDriverMakesInItsHomeIsTheOwnersOnly) {
  ASSERT_EQ(libplix_close(handle), 0);
  const std::wstring journal = std::filesystem::path(kHome + "/journal").wstring();
  const std::wstring settings = L"{\"Model\":57,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" +
                                std::to_wstring(port) + L",\"UseDocumentsJournal\":true,\"DocumentsJournalPath\":\"" +
                                journal + L"\"}";
  ASSERT_EQ(libplix_set_settings(handle, settings.c_str()), 0);
  ASSERT_EQ(libplix_open(handle), 0) << errorText();
  run(L"{\"type\":\"openShift\",\"operator\":{\"name\":\"Кассир\"}}");
  // A driver-kept setting, committed to its file.
  libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_ID, 9);
  libplix_set_param_int(handle, LIBPLIX_PARAM_SETTING_VALUE, 0);
  EXPECT_EQ(libplix_write_device_setting(handle), 0) << errorText();
  EXPECT_EQ(libplix_commit_settings(handle), 0) << errorText();
  // A line the driver keeps in its cache file.
  libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, L"header line");
  EXPECT_EQ(libplix_set_header_lines(handle), 0) << errorText();
  // A picture kept by the driver.
  const std::vector<uint8_t> dots(64, 1);
  libplix_set_param_int(handle, LIBPLIX_PARAM_WIDTH, 8);
  libplix_set_param_bytearray(handle, LIBPLIX_PARAM_PIXEL_BUFFER, dots.data(), static_cast<int>(dots.size()));
  EXPECT_EQ(libplix_upload_pixel_buffer_memory(handle), 0) << errorText();
  // A method call whose file parameter goes through the exchange file.
  // Only the file matters here, not whether the slot holds a picture.
  libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA,
                        L"{\"type\":\"methodCall\",\"methodName\":\"libplix_download_picture\",\"params\":"
                        L"[{\"id\":65585,\"write\":true}]}");
  libplix_process_json(handle);
  ASSERT_EQ(libplix_close(handle), 0);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kHome)) {
    const std::string name = std::filesystem::relative(entry.path(), kHome).string();
    names.push_back(name);
    EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << name;
  }
  // The kinds of file above were all made, so each was checked.
  for (const char* made : {"plix10_log.properties", "tmp.out", "journal", "cache", "tables", "pictures"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), made), names.end())
        << made << " in " << testing::PrintToString(names);
  }
  EXPECT_GE(names.size(), 15u) << testing::PrintToString(names);
}

TEST_F(PrivateLogs, TheHomeAndEveryLogAreTheOwnersOnly) {
  run(L"{\"type\":\"getDeviceStatus\"}");
  ASSERT_EQ(libplix_close(handle), 0);
  EXPECT_EQ(modeOf(kHome), 0700u);
  size_t logs = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kHome)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.find(".log") == std::string::npos) continue;
    ++logs;
    EXPECT_EQ(modeOf(entry.path()), 0600u) << name;
  }
  EXPECT_GT(logs, 0u);
}

}  // namespace
