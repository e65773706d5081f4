// The built-in tasks that set the register's clock, flash its firmware and
// give the settings layout, through the C interface on the recording register.
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scripts/keyed_register_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

// Each task goes in as JSON text through the C interface, and its answer is compared as error
// code, colon, then description or result. What reached the register is read back from the calls
// the recording device kept. Replies are scripted in answers before a run, and the record is
// cleared where a test looks for one run's call.
class MaintenanceTasks : public KeyedRegisterTest {
 protected:
  std::wstring run(const std::wstring& task) { return runTask(task); }
  // The clock the register was given, as its calendar fields read in UTC.
  std::string writtenClock() const {
    // Takes the first clock write on record, so a run to be checked must start from a cleared
    // recorder; with no write the text is "none".
    for (const RecordedCall& call : deviceCalls()) {
      if (call.operation != "writeDateTime") continue;
      const time_t seconds = call.inputValue(LIBPLIX_PARAM_DATE_TIME)->asTime_t();
      std::tm fields{};
      gmtime_r(&seconds, &fields);
      char text[32];
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
      return text;
    }
    return "none";
  }
};

// Fields past their range carry over instead of being refused: month 13 of 2024 is January 2025,
// and January 32 is February 1, whose 23:59:60 is midnight of February 2.
TEST_F(MaintenanceTasks, ClockTextsWithTheirRollover) {
  const struct {
    const wchar_t* dateTime;
    const char* written;
  } kCases[] = {
      {L"2024-05-06 07:08:09", "2024-05-06 07:08:09"},
      {L"2024/05/06 07:08:09", "2024-05-06 07:08:09"},
      {L"2024-13-01 00:00:00", "2025-01-01 00:00:00"},
      {L"2024-01-32 23:59:60", "2024-02-02 00:00:00"},
  };
  for (const auto& c : kCases) {
    device.recorder.clear();
    EXPECT_EQ(run(std::wstring(L"{\"type\":\"setDateTime\",\"dateTime\":\"") + c.dateTime + L"\"}"), L"0: ")
        << c.dateTime;
    EXPECT_EQ(writtenClock(), c.written) << c.dateTime;
  }
}

TEST_F(MaintenanceTasks, BadFieldsNeverReachTheRegister) {
  const struct {
    const wchar_t* task;
    const wchar_t* want;
  } kCases[] = {
      {L"{\"type\":\"setDateTime\",\"dateTime\":\"2024-5-06 07:08:09\"}",
       L"501: Некорректное значение поля \"dateTime\" (2024-5-06 07:08:09)"},
      {L"{\"type\":\"setDateTime\",\"dateTime\":\"2024-05-06T07:08:09\"}",
       L"501: Некорректное значение поля \"dateTime\" (2024-05-06T07:08:09)"},
      {L"{\"type\":\"setDateTime\"}", L"501: Поле \"dateTime\" отсутствует"},
      {L"{\"type\":\"setDateTime\",\"dateTime\":20240506}",
       L"501: Поле \"dateTime\" имеет неверный тип (ожидается \"string\")"},
      {L"{\"type\":\"flashFirmware\",\"firmwareFile\":{}}", L"501: Поле \"firmwareFile\" отсутствует"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(run(c.task), c.want) << c.task;
    EXPECT_EQ(handle.validate(c.task), -1) << c.task;
    EXPECT_EQ(handle.errorCode(), 501) << c.task;
  }
  // Checked once after the loop, so it covers both the run and the validate of every case.
  EXPECT_TRUE(operations().empty());
}

TEST_F(MaintenanceTasks, FirmwareAndLayout) {
  answers["flashFirmware"] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  EXPECT_EQ(run(L"{\"type\":\"flashFirmware\",\"firmwareFile\":\"/tmp/fw.bin\"}"),
            L"11: Не поддерживается в данной версии");
  // Stops the test if nothing was recorded, since back() below needs a call.
  ASSERT_EQ(count("flashFirmware"), 1u);
  EXPECT_EQ(deviceCalls().back().inputValue(LIBPLIX_PARAM_FILENAME)->asString(), L"/tmp/fw.bin");

  answers["getSettingMapping"] = {outputs({text(LIBPLIX_PARAM_MAPPING_VALUE, L"{\"groups\":[{\"name\":\"Связь\"}]}")})};
  EXPECT_EQ(run(L"{\"type\":\"getParametersLayout\"}"), L"0: {\"groups\":[{\"name\":\"Связь\"}]}");
  EXPECT_EQ(deviceCalls().back().inputValue(LIBPLIX_PARAM_MAPPING_KEY)->asString(), L"GuiParametersMapping");
  // The layout task runs, yet validate refuses it, with 504 and not the 501 of a bad field.
  EXPECT_EQ(handle.validate(L"{\"type\":\"getParametersLayout\"}"), -1);
  EXPECT_EQ(handle.errorCode(), 504);
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
