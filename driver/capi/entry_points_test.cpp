/*
 * Checks the C functions around the device operations: settings, connection state, parameters, log
 * writing and the life of a handle. Each test works on the fixture's fresh, closed handle, and the
 * scripted device counts opens and closes so that a reconnect can be seen. Settings are mostly
 * tested by reading the current text, editing it and sending it back, then comparing the text, the
 * connection state and the log lines. The order of steps matters in many tests, because settings,
 * the last error and unused parameters stay on the handle from one call to the next.
 */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

#include "driver/capi/capi_test_support.h"
#include "driver/frame/handle_background.h"
#include "driver/frame/handles.h"
#include "driver/params/array_property.h"
#include "driver/params/property.h"

namespace Plix10::CApi::Testing {
namespace {

using EntryPointsTest = CApiTest;

// Uses the two-call pattern: the first call asks for the size, the second fills the text. The size
// counts the terminator, which the final resize cuts off so that results can be compared and
// searched. The handle must be valid, since a size of 0 would make size - 1 wrap to a huge length.
std::wstring settingsText(libplix_handle handle) {
  const int size = libplix_get_settings(handle, nullptr, 0);
  std::wstring text(static_cast<size_t>(size), L'\0');
  EXPECT_EQ(libplix_get_settings(handle, text.data(), size), size);
  text.resize(static_cast<size_t>(size - 1));
  return text;
}

TEST_F(EntryPointsTest, SettingsOnAnOpenHandleReconnectAndRollBackOnFailure) {
  ASSERT_EQ(libplix_open(handle), 0);
  const int opens = device.script.opens;
  const std::wstring current = settingsText(handle);
  // Even unchanged settings cause a reconnect on an open handle, so the open count must grow by
  // exactly one.
  EXPECT_EQ(libplix_set_settings(handle, current.c_str()), 0);
  EXPECT_EQ(device.script.opens, opens + 1);
  EXPECT_EQ(libplix_is_opened(handle), 1);

  clearLines();
  // The connection is open when the text is refused, so the old settings have to come back
  // together with a working connection.
  EXPECT_EQ(libplix_set_settings(handle, L"{\"Port\":2}"), -1);  // no Model
  EXPECT_EQ(libplix_error_code(handle), 9);
  EXPECT_TRUE(logged(L"Откатываем настройки: ["));
  EXPECT_EQ(libplix_is_opened(handle), 1);
  EXPECT_EQ(settingsText(handle), current);
}

TEST_F(EntryPointsTest, MergeIsSwitchedOffOnlyOnAnOpenConnection) {
  const std::wstring current = settingsText(handle);
  // The key is matched with the exact spacing of the settings text. The assertion after it stops
  // the test if that format or the default 0 changes, as replace would otherwise get an invalid
  // position.
  const std::wstring key = L"\"MergeReceiptItems\" : 0";
  ASSERT_NE(current.find(key), std::wstring::npos) << current;
  std::wstring merged = current;
  merged.replace(merged.find(key), key.size(), L"\"MergeReceiptItems\" : 1");

  // Closed: nothing is asked, the value stays.
  EXPECT_EQ(libplix_set_settings(handle, merged.c_str()), 0);
  EXPECT_NE(settingsText(handle).find(L"\"MergeReceiptItems\" : 1"), std::wstring::npos);

  ASSERT_EQ(libplix_open(handle), 0);
  clearLines();
  // Opening already ran the merge check, so its lines were cleared above and the value 1 is sent
  // again. The device cannot merge, which gives one warning and puts the stored value back to 0.
  EXPECT_EQ(libplix_set_settings(handle, merged.c_str()), 0);
  const std::vector<std::wstring> warnings = messages(Logger::Warn);
  ASSERT_EQ(warnings.size(), 1u);
  const std::wstring tail = L" Опция (LIBPLIX_SETTING_MERGE_RECEIPT_ITEMS) будет отключена.";
  ASSERT_GE(warnings[0].size(), tail.size());
  // Only the end of the warning is compared; the text before it is left open.
  EXPECT_EQ(warnings[0].substr(warnings[0].size() - tail.size()), tail);
  EXPECT_TRUE(logged(L"Новые настройки: ["));
  EXPECT_NE(settingsText(handle).find(key), std::wstring::npos);
  EXPECT_EQ(libplix_is_opened(handle), 1);
}

TEST_F(EntryPointsTest, PasswordsNeverReachTheLog) {
  // Five marked passwords take five ways into the library: full settings, a single setting,
  // refused settings, a password parameter and JSON inside a text parameter. The shared prefix
  // lets one search at the end cover them all.
  std::wstring text = settingsText(handle);
  const std::wstring key = L"\"AccessPassword\" : \"\"";
  ASSERT_NE(text.find(key), std::wstring::npos) << text;
  text.replace(text.find(key), key.size(), L"\"AccessPassword\" : \"tajna-1\"");
  ASSERT_EQ(libplix_open(handle), 0);
  EXPECT_EQ(libplix_set_settings(handle, text.c_str()), 0);
  EXPECT_NE(settingsText(handle).find(L"tajna-1"), std::wstring::npos);  // the caller gets it back
  libplix_set_single_setting(handle, L"UserPassword", L"tajna-2");
  wchar_t value[32];
  // The getter must return the real value: 7 characters of tajna-2 plus the terminator make 8.
  EXPECT_EQ(libplix_get_single_setting(handle, L"UserPassword", value, 32), 8);
  // Fails for want of a Model, so the password in a refused text is covered as well.
  EXPECT_EQ(libplix_set_settings(handle, L"{\"Port\":2,\"UserPassword\":\"tajna-3\"}"), -1);
  libplix_set_param_str(handle, 65573, L"tajna-4");  // LIBPLIX_PARAM_USER_PASSWORD
  libplix_set_param_str(handle, 65536, L"{\"AccessPassword\":\"tajna-5\"}");
  // Parameters reach the log when a call writes its inputs, so without this call the two
  // parameters above would prove nothing.
  libplix_print_text(handle);
  EXPECT_TRUE(logged(L"Новые настройки: ["));
  // The setting's line must still be there with its value blanked; leaving out the line altogether
  // would fail.
  EXPECT_TRUE(logged(L"UserPassword = \"\""));
  for (const std::wstring& message : allMessages()) EXPECT_EQ(message.find(L"tajna"), std::wstring::npos) << message;
}

// Text that is no settings object gives error 9 with the code's own text,
// also where the JSON library would throw (nesting deeper than it reads).
TEST_F(EntryPointsTest, SettingsTextThatIsNoJsonGivesNine) {
  const std::wstring deep(100000, L'[');
  // The second text starts with valid fields and hides the deep nesting under an extra key, so the
  // parser meets it late. The last one is valid JSON but an array, not an object.
  const std::wstring texts[] = {
      deep, LR"({"Model": 93, "Port": 7, "X": )" + deep, std::wstring(300, L'{'), L"not json", L"", L"[]"};
  // The second pass opens the same handle, so each text is tried both with nothing to reconnect
  // and with a live connection that must survive.
  for (bool open : {false, true}) {
    if (open) {
      ASSERT_EQ(libplix_open(handle), 0);
    }
    // Read after the open, since opening may itself change a setting such as the merge option.
    const std::wstring before = settingsText(handle);
    for (const std::wstring& text : texts) {
      SCOPED_TRACE(text.substr(0, 40));
      EXPECT_EQ(libplix_set_settings(handle, text.c_str()), -1);
      EXPECT_EQ(libplix_error_code(handle), 9);
      EXPECT_EQ(description(), L"Некорректные настройки");
      EXPECT_EQ(settingsText(handle), before);
      EXPECT_EQ(libplix_is_opened(handle), open ? 1 : 0);
    }
  }
}

// Keys spelled with escapes, in another letter case or behind comments are
// passwords to the parser, so they are to the log as well.
TEST_F(EntryPointsTest, EscapedPasswordKeysNeverReachTheLog) {
  // Model and Port make each text acceptable. Without them the settings would be refused and the
  // password never stored.
  const std::wstring rest = LR"("Model": 93, "Port": 7)";
  const std::wstring spellings[] = {
      LR"({"\u0041ccessPassword": "tajna-1", )" + rest + L"}",
      LR"({"UserPass\u0077ord": "tajna-1", )" + rest + L"}",
      LR"({"\u0055\u0073\u0065\u0072\u0050\u0061\u0073\u0073\u0077\u006f\u0072\u0064": "tajna-1", )" + rest + L"}",
      LR"({"AccessPassword": 71, "\u0041ccessPassword": /* c */ "tajna-1", )" + rest + L"}",
      LR"({/*"AccessPassword":"*/"UserPassword": "tajna-1", )" + rest + L"}",
  };
  ASSERT_EQ(libplix_open(handle), 0);
  for (const std::wstring& text : spellings) {
    SCOPED_TRACE(text);
    clearLines();
    ASSERT_EQ(libplix_set_settings(handle, text.c_str()), 0);
    EXPECT_NE(settingsText(handle).find(L"tajna-1"), std::wstring::npos);  // the parser did take it
    // Reconnects with the password now stored, so the lines written while opening are searched
    // too.
    EXPECT_EQ(libplix_open(handle), 0);

    // Puts the password object inside an array of a larger task, so that hiding must reach nested
    // objects and not just top-level keys.
    const std::wstring task = LR"({"type": "openShift", "operator": [)" + text + L"]}";
    libplix_set_param_str(handle, LIBPLIX_PARAM_JSON_DATA, task.c_str());
    libplix_set_param_str(handle, LIBPLIX_PARAM_TEXT, text.c_str());
    libplix_print_text(handle);
    EXPECT_TRUE(logged(L"Новые настройки: ["));
    // The parameter lines must still show the start of their text. The print call also empties the
    // inputs, so the next spelling starts with none.
    EXPECT_TRUE(logged(L"(65645) = \"{\"type\": \"openShift\""));
    EXPECT_TRUE(logged(L"(65536) = \"{"));
    for (const std::wstring& message : allMessages()) EXPECT_EQ(message.find(L"tajna"), std::wstring::npos) << message;
  }
}

TEST_F(EntryPointsTest, SingleSettingsApplyAndAFailedApplyReopensWithTheOldSettings) {
  wchar_t value[64];
  // Sizes count the terminator: "500" needs 4. An unknown key gives 1 for an empty text, a
  // zero-size buffer is refused with -1, and a null handle gives 0.
  EXPECT_EQ(libplix_get_single_setting(handle, L"Model", value, 64), 4);
  EXPECT_EQ(std::wstring(value), L"500");
  EXPECT_EQ(libplix_get_single_setting(handle, L"NoSuchKey", value, 64), 1);
  EXPECT_EQ(libplix_get_single_setting(handle, L"Model", value, 0), -1);
  EXPECT_EQ(libplix_get_single_setting(nullptr, L"Model", value, 64), 0);

  // A single setting is only staged: its own getter shows it at once, but the full settings text
  // keeps the old value until libplix_apply_single_settings runs.
  libplix_set_single_setting(handle, L"IPPort", L"7777");
  EXPECT_EQ(libplix_get_single_setting(handle, L"IPPort", value, 64), 5);
  EXPECT_EQ(settingsText(handle).find(L"7777"), std::wstring::npos);
  EXPECT_EQ(libplix_apply_single_settings(handle), 0);  // closed: applied, not opened
  EXPECT_NE(settingsText(handle).find(L"7777"), std::wstring::npos);
  EXPECT_EQ(libplix_is_opened(handle), 0);

  ASSERT_EQ(libplix_open(handle), 0);
  const int opens = device.script.opens;
  EXPECT_EQ(libplix_apply_single_settings(handle), 0);  // open: closes and reconnects
  EXPECT_EQ(device.script.opens, opens + 1);
  EXPECT_EQ(libplix_is_opened(handle), 1);

  // The unknown model is found only on applying, when the open connection has already been closed.
  libplix_set_single_setting(handle, L"Model", L"12345");
  clearLines();
  EXPECT_EQ(libplix_apply_single_settings(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 9);
  EXPECT_EQ(description(), L"Неизвестная модель - 12345");
  // A failure after the close must not leave the register disconnected: the
  // previous settings are restored and the connection reopened.
  EXPECT_EQ(libplix_is_opened(handle), 1);
  EXPECT_TRUE(logged(L"Откатываем настройки"));
  // The rollback goes to the last applied settings, not to the defaults, so the port applied
  // earlier is still there.
  EXPECT_NE(settingsText(handle).find(L"7777"), std::wstring::npos);
}

TEST_F(EntryPointsTest, ConnectionStatesAndTheMergeQuestion) {
  // Closing a handle that was never opened succeeds.
  EXPECT_EQ(libplix_close(handle), 0);
  // The scripted failure code must come through unchanged as the last error. It is set back to 0
  // below, or the later opens would fail too.
  device.script.openFailure = 7;
  EXPECT_EQ(libplix_open(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 7);
  EXPECT_EQ(libplix_is_opened(handle), 0);
  device.script.openFailure = 0;
  EXPECT_EQ(libplix_open(handle), 0);
  const int closes = device.script.closes;
  EXPECT_EQ(libplix_open(handle), 0);  // a reconnect
  // Opening an open handle closes it first; only growth is required, not an exact number of
  // closes.
  EXPECT_GT(device.script.closes, closes);
  EXPECT_EQ(libplix_is_opened(nullptr), 0);
  EXPECT_EQ(libplix_is_driver_locked(handle), 0);
  EXPECT_EQ(libplix_is_driver_locked(nullptr), -1);

  // Ten elements hold nine characters and the terminator, so the reason for a null handle is cut
  // after its ninth letter.
  wchar_t reason[10];
  EXPECT_EQ(libplix_validate_merge_position_support(handle, nullptr, 0), 0);
  clearLines();
  EXPECT_EQ(libplix_validate_merge_position_support(nullptr, reason, 10), 0);
  EXPECT_EQ(std::wstring(reason), L"Некоррект");  // cut to the buffer, terminated

  // Inside the normal guard: a failure is the handle's last error as well.
  EXPECT_EQ(libplix_show_properties(handle, 0, nullptr), -1);
  EXPECT_EQ(libplix_validate_merge_position_support(handle, reason, 10), 0);
}

TEST_F(EntryPointsTest, SettersAppendAndGettersConvert) {
  // Values are taken as unsigned 32-bit, so -1 is stored as 4294967295, and the bool 5 below
  // becomes true.
  libplix_set_param_int(handle, 65536, static_cast<unsigned>(-1));
  libplix_set_param_bool(handle, 65537, 5);
  // 30 February is carried over: 2024 is a leap year with 29 days in February, so the stored day
  // is 1 March.
  libplix_set_non_printable_param_datetime(handle, 65538, 2024, 2, 30, 10, 0, 0);
  libplix_set_param_bytearray(handle, 65539, nullptr, 0);
  libplix_set_user_param_double(handle, 100, 1.5);
  // A null string is refused with error 6 and appends nothing. That leaves five inputs: the four
  // before it and the repeated 65536 after it.
  libplix_set_param_str(handle, 65540, nullptr);
  EXPECT_EQ(libplix_error_code(handle), 6);
  libplix_set_param_int(handle, 65536, 2);  // appended, not replaced
  const Utils::Properties& in = live()->inputProperties();
  ASSERT_EQ(in.size(), 5u);
  EXPECT_EQ(in.get(65536)->asInteger(), 4294967295u);  // a lookup finds the first
  EXPECT_EQ(in.values[4]->asInteger(), 2u);
  EXPECT_EQ(in.values[0]->asInteger(), 4294967295u);
  EXPECT_TRUE(in.values[1]->asBool());
  // tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024. timegm reads the
  // fields as UTC, which keeps the check independent of the local time zone.
  struct tm march = {};
  march.tm_year = 124, march.tm_mon = 2, march.tm_mday = 1, march.tm_hour = 10;
  EXPECT_EQ(in.values[2]->asTime_t(), timegm(&march));
  EXPECT_FALSE(in.values[2]->isPrintable());
  EXPECT_EQ(in.values[3]->asArray().size(), 0u);
  ASSERT_EQ(live()->userProperties().size(), 1u);
  EXPECT_TRUE(live()->userProperties().values[0]->isUser());

  // Outputs are placed on the handle directly, so the getters can be tested without a device call.
  Utils::Properties& out = live()->outputProperties();
  out.append(std::make_unique<Utils::StringProperty>(70000, L"12.50"));
  const uint8_t bytes[] = {0x02, 0x39, 0x30};
  out.append(std::make_unique<Utils::ArrayProperty>(70001, bytes, 3));
  EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, 70000), 12.5);
  EXPECT_DOUBLE_EQ(libplix_get_param_double(handle, 70001), 123.45);
  EXPECT_EQ(libplix_get_param_int(handle, 70099), 0u);
  // The 6 is still the one left by the null string above: the getters neither replaced nor cleared
  // it.
  EXPECT_EQ(libplix_error_code(handle), 6);  // an absent id is no error

  wchar_t text[8];
  std::fill(std::begin(text), std::end(text), L'#');
  EXPECT_EQ(libplix_get_param_str(handle, 70000, nullptr, 8), 6);
  EXPECT_EQ(libplix_get_param_str(handle, 70000, text, 5), 6);
  EXPECT_EQ(std::wstring(text), L"12.5");
  // The buffer rule for the text "12.50" (5 characters).
  struct StrCase {
    int size;
    std::wstring held;  // what the buffer holds afterwards
  };
  // Size 0 leaves the buffer untouched, so the fill shows through. Size 1 has room for the
  // terminator alone, 5 cuts the last digit and 6 holds it all. The result is 6 each time.
  const StrCase strCases[] = {{0, L"#######"}, {1, L""}, {5, L"12.5"}, {6, L"12.50"}};
  for (const StrCase& c : strCases) {
    std::fill(std::begin(text), std::end(text), L'#');
    text[7] = L'\0';
    EXPECT_EQ(libplix_get_param_str(handle, 70000, text, c.size), 6) << c.size;
    EXPECT_EQ(std::wstring(text), c.held) << c.size;
  }
  uint8_t copy[2] = {0, 0};
  // Bytes have no terminator: the result is the full length 3, even though only the 2 that fit are
  // copied.
  EXPECT_EQ(libplix_get_param_bytearray(handle, 70001, copy, 2), 3);
  EXPECT_EQ(copy[0], 0x02);
  EXPECT_EQ(copy[1], 0x39);

  // Hour and minute start at 9 to show that an absent id really writes them. The date read is the
  // epoch, 1970-01-01, and a null pointer skips a field.
  int year = 0, month = 0, day = 0, hour = 9, minute = 9;
  libplix_get_param_datetime(handle, 70099, &year, &month, &day, &hour, &minute, nullptr);
  EXPECT_EQ(year * 10000 + month * 100 + day, 19700101);
  EXPECT_EQ(hour + minute, 0);

  // Only inputs and user parameters are dropped; outputs of the last call stay readable.
  EXPECT_EQ(libplix_reset_params(handle), 0);
  EXPECT_TRUE(live()->inputProperties().empty());
  EXPECT_TRUE(live()->userProperties().empty());
  EXPECT_EQ(libplix_is_param_available(handle, 70000), 1);
  EXPECT_EQ(libplix_is_param_available(nullptr, 70000), -1);
}

TEST_F(EntryPointsTest, DateTimeFieldsAnywhereInTheirRange) {
  struct Fields {
    int year, month, day, hour, minute, second;
  };
  // Resets first so that the new value is the only input, and returns -2 as a marker when nothing
  // was stored.
  auto stored = [&](const Fields& f) {
    libplix_reset_params(handle);
    libplix_set_param_datetime(handle, 65538, f.year, f.month, f.day, f.hour, f.minute, f.second);
    const Utils::Properties& in = live()->inputProperties();
    return in.size() == 1 ? in.values[0]->asTime_t() : time_t{-2};
  };
  // Months outside 1-12 carry into the year, both ways.
  EXPECT_EQ(stored({2023, 13, 1, 0, 0, 0}), stored({2024, 1, 1, 0, 0, 0}));
  EXPECT_EQ(stored({2024, 0, 1, 0, 0, 0}), stored({2023, 12, 1, 0, 0, 0}));
  // Month 1 is January, so -11 lies twelve months before it and 2024 becomes January 2023. Month
  // 1201 below lies 1200 months after it, which is 100 years.
  EXPECT_EQ(stored({2024, -11, 1, 0, 0, 0}), stored({2023, 1, 1, 0, 0, 0}));
  EXPECT_EQ(stored({2000, 1 + 12 * 100, 1, 0, 0, 0}), stored({2100, 1, 1, 0, 0, 0}));

  // Fields at the ends of int are taken without overflow; each call stores a value.
  const int kMin = std::numeric_limits<int>::min();
  const int kMax = std::numeric_limits<int>::max();
  // The rows pair limits of the same and of opposite sign, so that a carry from one field meets a
  // neighbour already at its end. Only the storing is checked, not the resulting time.
  const Fields kExtremes[] = {{kMin, 1, 1, 0, 0, 0},
                              {kMin + 1, kMin, 1, 0, 0, 0},
                              {2024, kMin, kMin, kMin, kMin, kMin},
                              {kMax, kMax, kMax, kMax, kMax, kMax},
                              {1900, kMin, 1, 0, 0, 0},
                              {kMin, kMax, kMax, 0, 0, 0}};
  for (const Fields& f : kExtremes) {
    EXPECT_NE(stored(f), time_t{-2}) << f.year << " " << f.month << " " << f.day;
  }
}

TEST_F(EntryPointsTest, HandleLifecycle) {
  EXPECT_STREQ(libplix_get_version_string(), "10.10.8.0");
  EXPECT_EQ(libplix_create(nullptr), -1);
  // A non-null start value shows that a refused id leaves the caller's variable alone.
  libplix_handle made = &made;
  for (const wchar_t* bad : {L"a b", L"a.b", L"ж", L"a*", L"**"}) {
    EXPECT_EQ(libplix_create_with_id(&made, bad), -2) << bad;
    EXPECT_EQ(made, &made);
  }
  EXPECT_EQ(libplix_create_with_id(&made, nullptr), -2);
  // Letters, digits, "-" and "_" are accepted, and "*" only once and in front.
  for (const wchar_t* good : {L"Kassa-1_a", L"", L"*", L"*agent"}) {
    made = nullptr;
    EXPECT_EQ(libplix_create_with_id(&made, good), 0) << good;
    EXPECT_NE(made, nullptr);
    libplix_destroy(&made);
    EXPECT_EQ(made, nullptr);
  }
  libplix_destroy(nullptr);
  libplix_destroy(&made);

  EXPECT_EQ(libplix_log_write(L"", 2, L"x"), -1);
  EXPECT_EQ(libplix_log_write(L"Касса", 2, nullptr), -1);
  clearLines();
  // Level 5 is outside the known range and is written as Info. The "%s" must come out as it went
  // in, so the text is not used as a format string.
  EXPECT_EQ(libplix_log_write_ex(handle, L"Касса", 5, L"100%s"), 0);
  EXPECT_EQ(messages(Logger::Info), std::vector<std::wstring>{L"100%s"});
  EXPECT_EQ(libplix_change_label(handle, L"Новая метка"), 0);
  EXPECT_EQ(libplix_external_device_power_on(handle), 0);
}

TEST_F(EntryPointsTest, LogWriteLevelsAndCreationLines) {
  struct Case {
    int level;
    Logger::Level written;
  };
  const Case cases[] = {{0, Logger::Error}, {1, Logger::Warn}, {2, Logger::Info},
                        {3, Logger::Debug}, {5, Logger::Info}, {-1, Logger::Info}};
  for (const Case& c : cases) {
    clearLines();
    EXPECT_EQ(libplix_log_write(L"FiscalPrinter", c.level, L"строка %d"), 0);
    EXPECT_EQ(messages(c.written), std::vector<std::wstring>{L"строка %d"}) << c.level;
  }
  EXPECT_EQ(libplix_log_write(nullptr, 2, L"x"), -1);

  clearLines();
  libplix_handle made = nullptr;
  ASSERT_EQ(libplix_create(&made), 0);
  char address[16];
  // Builds the address text without the library's own formatter, then widens it character by
  // character, which works because it is plain ASCII.
  std::snprintf(address, sizeof address, "0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(made)));
  const std::wstring hex(address, address + std::strlen(address));
  // The call line first, the creation line last (the system lines between).
  std::vector<std::wstring> info = messages(Logger::Info);
  ASSERT_FALSE(info.empty());
  // No handle exists yet when the call line is written, hence the dash in its place.
  EXPECT_EQ(info.front(), L"libplix_create()  [ - ]");
  EXPECT_EQ(info.back(), L"Создан объект драйвера [" + hex + L"]");
  clearLines();
  libplix_destroy(&made);
  EXPECT_EQ(messages(Logger::Info), std::vector<std::wstring>{L"libplix_destroy()  [" + hex + L"]"});

  // A leading "*" marks the assistant agent's own handle: the registry gets
  // the id without it, and the handle owns its link.
  struct Named {
    const wchar_t* id;
    std::wstring argument;
    const wchar_t* registered;
    bool ownLink;
  };
  // The log names the id without its star and adds the agent marker. For a lone "*" no id is left,
  // so the marker stands by itself.
  const Named named[] = {{L"Kassa1", L"\"Kassa1\"", L"Kassa1", false},
                         {L"", L"", L"", false},
                         {L"*agent", L"\"agent\" [локальный агент ассистента]", L"agent", true},
                         {L"*", L"[локальный агент ассистента]", L"", true}};
  std::vector<bool> linksMade;
  // Installs a link factory for the whole process that records the ownLink flag and makes no link.
  // The destructor removes it even when an ASSERT leaves the test early; otherwise later handles
  // would call a lambda holding a reference to a dead vector. It is declared after linksMade so
  // that it is destroyed first.
  struct LinkRecorder {
    explicit LinkRecorder(std::vector<bool>& made) {
      FiscalPrinter::setHandleBackgroundServices(
          [&made](FiscalPrinter::FiscalPrinterHandle&, bool ownLink) -> std::unique_ptr<FiscalPrinter::AssistantLink> {
            made.push_back(ownLink);
            return nullptr;
          },
          nullptr);
    }
    ~LinkRecorder() { FiscalPrinter::setHandleBackgroundServices(nullptr, nullptr); }
  } recorder(linksMade);
  for (const Named& n : named) {
    clearLines();
    linksMade.clear();
    ASSERT_EQ(libplix_create_with_id(&made, n.id), 0);
    info = messages(Logger::Info);
    ASSERT_GE(info.size(), 2u);
    // Counted from the end, because other info lines may come before the call line.
    EXPECT_EQ(info[info.size() - 2], L"libplix_create_with_id() " + n.argument + L" [ - ]");
    EXPECT_EQ(info.back().rfind(L"Создан объект драйвера [0x", 0), 0u);
    const Handle entry = Plix10::handles().findHandle(made);
    EXPECT_TRUE(entry.isValid()) << n.id;
    EXPECT_EQ(entry.id(), n.registered);
    // Comparing whole vectors also proves that each creation asks for exactly one link.
    EXPECT_EQ(linksMade, std::vector<bool>{n.ownLink}) << n.id;
    libplix_destroy(&made);
  }

  clearLines();
  EXPECT_EQ(libplix_show_properties(handle, 3, nullptr), -1);
  EXPECT_EQ(libplix_error_code(handle), 11);
  EXPECT_EQ(description(), L"Не поддерживается в данной версии");
  info = messages(Logger::Info);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].rfind(L"libplix_show_properties() 3 ", 0), 0u) << info[0];
}

}  // namespace
}  // namespace Plix10::CApi::Testing
