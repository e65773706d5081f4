/*
 * Runs device calls through the C interface against the scripted test device and checks the frame
 * that surrounds them: the handle check, the error left behind, the log lines and the clearing of
 * inputs. CApiTest gives each test a fresh, closed handle and an empty record of log lines. A test
 * puts a lambda into device.script, calls libplix_print_text as the sample operation, then reads
 * the result through the C getters or straight from the live handle. Tests that expect the script
 * to run must open the handle first.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "driver/capi/capi_test_support.h"
#include "driver/params/property.h"
#include "driver/utils/exception.h"
#include "driver/utils/string_utils.h"

namespace Plix10::CApi::Testing {
namespace {

using FrameTest = CApiTest;

// Formats a handle as the log does: the cast keeps the low 32 bits, padded to eight digits, so a
// null handle gives 0x00000000. Expected lines must be built with it, since the address differs
// between runs.
std::wstring hex(const void* handle) {
  return Utils::StringUtils::format(L"0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)));
}

// The copy in stale outlives the destroy, which nulls only the variable passed to it, so the loop
// can offer an address that was once a real handle.
TEST_F(FrameTest, NullForeignAndDestroyedHandlesAreRefusedAlike) {
  int foreign = 0;
  libplix_handle gone = nullptr;
  ASSERT_EQ(libplix_create(&gone), 0);
  libplix_handle stale = gone;
  libplix_destroy(&gone);
  EXPECT_EQ(gone, nullptr);

  for (libplix_handle bad : {static_cast<libplix_handle>(nullptr), static_cast<libplix_handle>(&foreign), stale}) {
    clearLines();
    EXPECT_EQ(libplix_print_text(bad), -1);
    // A refused handle has no error of its own to read, so the reader answers 0 and only the -1 of
    // the call shows the failure.
    EXPECT_EQ(libplix_error_code(bad), 0);
    const std::wstring line = L"Объекту " + hex(bad) + L" присвоен код ошибки 6 [Некорректный дескриптор драйвера]";
    const std::vector<std::wstring> errors = messages(Logger::Error);
    ASSERT_EQ(errors.size(), 2u);  // the operation's and the error reader's
    EXPECT_EQ(errors[0], line);
    EXPECT_TRUE(messages(Logger::Info).empty());
  }
  EXPECT_EQ(foreign, 0);  // never written through
}

TEST_F(FrameTest, ClosedDeviceFailsWithOneAfterTheParameterAndCallLines) {
  // Setting parameters writes no info line. Both values appear only when the call logs its inputs,
  // which is why three lines are expected below.
  libplix_set_param_str(handle, 65536, L"строка");
  libplix_set_user_param_bool(handle, 100, 1);
  EXPECT_EQ(libplix_print_text(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 1);
  EXPECT_EQ(description(), L"Соединение не установлено");
  // Inputs and user parameters are used up by a failed call too. Were they kept, the next
  // operation would run with them.
  EXPECT_TRUE(live()->inputProperties().empty());
  EXPECT_TRUE(live()->userProperties().empty());
  EXPECT_TRUE(live()->outputProperties().empty());
  EXPECT_EQ(live()->busyCount(), 0);

  const std::vector<std::wstring> info = messages(Logger::Info);
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[0].rfind(L"> ", 0), 0u);
  EXPECT_EQ(info[1], L"> USER_100 = true");
  EXPECT_EQ(info[2], L"libplix_print_text()  [" + hex(handle) + L"]");
  EXPECT_EQ(messages(Logger::Error).at(0),
            L"Объекту " + hex(handle) + L" присвоен код ошибки 1 [Соединение не установлено]");
}

TEST_F(FrameTest, SuccessLogsInputCallOutputInOrderAndKeepsTheOutputs) {
  // The script plays the device's part by appending an output, which must still be readable after
  // the call has returned.
  device.script.printText = [](Utils::Properties& out) {
    out.append(std::make_unique<Utils::IntegerProperty>(65600, 5u));
  };
  ASSERT_EQ(libplix_open(handle), 0);
  libplix_set_param_int(handle, 65536, 7);
  // Opening logs lines of its own, so they are dropped here to leave exactly the input, call and
  // output lines.
  clearLines();
  EXPECT_EQ(libplix_print_text(handle), 0);
  EXPECT_EQ(libplix_error_code(handle), 0);
  EXPECT_TRUE(live()->inputProperties().empty());
  EXPECT_EQ(libplix_get_param_int(handle, 65600), 5u);
  const std::vector<std::wstring> info = messages(Logger::Info);
  ASSERT_EQ(info.size(), 3u);
  EXPECT_EQ(info[0].rfind(L"> ", 0), 0u);
  EXPECT_EQ(info[1], L"libplix_print_text()  [" + hex(handle) + L"]");
  EXPECT_EQ(info[2].rfind(L"< ", 0), 0u);
}

TEST_F(FrameTest, FailuresKeepCodeAndTextOrBecomeInternalErrors) {
  ASSERT_EQ(libplix_open(handle), 0);

  device.script.printText = [](Utils::Properties&) { throw Utils::Exception(42, L"отказ устройства"); };
  EXPECT_EQ(libplix_print_text(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 42);
  EXPECT_EQ(description(), L"отказ устройства");

  clearLines();
  // The exception's own text goes to the log only; the caller sees code 6 with its general
  // description.
  device.script.printText = [](Utils::Properties&) { throw std::runtime_error("сбой памяти"); };
  EXPECT_EQ(libplix_print_text(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 6);
  EXPECT_EQ(description(), L"Внутренняя ошибка библиотеки");
  EXPECT_EQ(messages(Logger::Error).at(0), L"Необрабатываемое исключение (сбой памяти)");

  clearLines();
  device.script.printText = [](Utils::Properties&) { throw 5; };
  EXPECT_EQ(libplix_print_text(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 6);
  EXPECT_EQ(messages(Logger::Error).at(0), L"Неизвестное исключение");

  clearLines();
  // Code 0 is the odd case: the call still returns -1, but no error is recorded or logged.
  device.script.printText = [](Utils::Properties&) { throw Utils::Exception(0, L""); };
  EXPECT_EQ(libplix_print_text(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 0);
  EXPECT_TRUE(messages(Logger::Error).empty());
  // Four throws in a row must leave the busy count balanced.
  EXPECT_EQ(live()->busyCount(), 0);
}

TEST_F(FrameTest, UtilitiesRunClosedAndTheReflectionCallWritesNoInfoLines) {
  // Never "not open": the base device answers them whatever its state.
  EXPECT_EQ(libplix_get_remote_server_info(handle), libplix_get_remote_server_info(handle));
  EXPECT_NE(libplix_error_code(handle), 1);
  libplix_util_calc_tax(handle);
  EXPECT_NE(libplix_error_code(handle), 1);

  // The call fails on the closed device, and its error is logged although the call itself leaves
  // no info line.
  clearLines();
  EXPECT_EQ(libplix_reflection_call(handle), -1);
  EXPECT_EQ(libplix_error_code(handle), 1);
  EXPECT_TRUE(messages(Logger::Info).empty());
  EXPECT_EQ(messages(Logger::Error).size(), 1u);
}

TEST_F(FrameTest, LastErrorTextsFollowTheBufferRule) {
  wchar_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  // The result is the size needed with the terminator: 10 characters + 1 = 11, whatever size is
  // passed. With size 5 the buffer takes 4 characters and a terminator, and the element after them
  // keeps its fill.
  EXPECT_EQ(libplix_error_description(handle, buffer, 16), 11);
  EXPECT_EQ(std::wstring(buffer), L"Ошибок нет");
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(libplix_error_description(handle, buffer, 5), 11);
  EXPECT_EQ(std::wstring(buffer), L"Ошиб");
  EXPECT_EQ(buffer[5], L'#');
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  EXPECT_EQ(libplix_error_description(handle, buffer, 1), 11);
  EXPECT_EQ(buffer[0], L'\0');
  EXPECT_EQ(buffer[1], L'#');
  EXPECT_EQ(libplix_error_description(handle, nullptr, 16), 11);
  // An empty text still needs its terminator, hence 1, while 0 below means there was no handle to
  // ask.
  EXPECT_EQ(libplix_error_recommendation(handle, buffer, 16), 1);
  EXPECT_EQ(libplix_error_description(nullptr, buffer, 16), 0);

  EXPECT_EQ(libplix_show_properties(handle, 0, nullptr), -1);
  EXPECT_EQ(libplix_error_code(handle), 11);
  libplix_reset_error(handle);
  EXPECT_EQ(libplix_error_code(handle), 0);
  EXPECT_EQ(description(), L"Ошибок нет");
}

}  // namespace
}  // namespace Plix10::CApi::Testing
