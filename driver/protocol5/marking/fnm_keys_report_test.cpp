// The renewal report on the simulated register (its clock reads
// 15.01.2026 10:30:00): when it is due, and the lines it prints.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/protocol5/marking/fnm_keys_test_rig.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

using namespace KeysTest;
using Lines = std::vector<std::wstring>;

constexpr const wchar_t* kTitle = L"СОСТОЯНИЕ ОБНОВЛЕНИЯ КЛЮЧЕЙ ПРОВЕРКИ";
constexpr const wchar_t* kNotRenewed = L"Обновление ключей проверки не выполнено";
constexpr const wchar_t* kSupport = L"Обратитесь в службу технической поддержки";
constexpr const wchar_t* kLast = L"Последнее успешное обновление:";

// Each test sets the storage's state through due() and then calls doReportUpdateFnmKeys. The tests
// compare the register's print tape, the request count of the local keys server, or the log.
class KeysReport : public FnmKeys {
 protected:
  // The storage's renewal state (none: an empty answer) and the last
  // renewal as "08" gives it (none: no such field).
  void due(std::optional<uint8_t> renewalState, std::optional<std::string> lastRenewal) {
    with([&](State& s) {
      s.fiscalStorage.keys.renewalState = renewalState;
      // The first date is a fixed one and the last renewal comes second. A renewal that never
      // happened therefore shows as a list of one entry, not as an empty answer.
      s.fnReports.keysDates = {bytesOf("010126090000")};
      if (lastRenewal) s.fnReports.keysDates.push_back(bytesOf(*lastRenewal));
    });
  }
};

// State 0 means nothing is due, even at an age of fifteen days. State 3 leaves the decision to the
// age: ten days is too young, fifteen is due.
TEST_F(KeysReport, NothingIsPrintedWhenNothingIsDue) {
  due(0, "311225103000");
  EXPECT_EQ(device->doReportUpdateFnmKeys(), L"");
  due(3, "050126103000");  // ten days
  EXPECT_EQ(device->doReportUpdateFnmKeys(), L"");
  EXPECT_TRUE(printed().empty());
  // The empty tape alone would not show that the renewal was skipped, so the server's count is
  // checked too.
  EXPECT_EQ(keys.requestCount(), 0u);

  // 31.12.2025 10:30:00 lies exactly fifteen days before the simulated clock, so this pins the
  // limit as inclusive. The field is day, month, year, then the time, and it prints as 2025.12.31
  // 10:30:00.
  due(3, "311225103000");  // fifteen days: renewed and reported
  EXPECT_EQ(device->doReportUpdateFnmKeys(), L"");
  EXPECT_EQ(keys.requestCount(), 1u);
  EXPECT_EQ(printed(), (Lines{kTitle, L"Ключи проверки успешно обновлены", kLast, L"2025.12.31 10:30:00"}));
}

// The order of the lines is part of the contract: title, verdict, age or "never", last date,
// support line, and the reason last. The support line is expected at 70 days and for the urgent
// state 2, but not at 15 or 20 days.
TEST_F(KeysReport, FailuresArePrintedInTheirOrderAndNeverRaised) {
  struct Case {
    const char* name;
    std::optional<uint8_t> renewalState;
    std::optional<std::string> lastRenewal;
    uint16_t stateRefusal;   // D7's refusal, 0 for none
    uint16_t answerRefusal;  // D1's refusal, 0 for none
    bool serverDown;
    Lines lines;
  };
  // The ages follow from the clock at 15.01.2026: 06.11.2025 is 70 days back, 26.12.2025 is 20 and
  // 31.12.2025 is 15. When D7 itself is refused, no age lines are expected, and a denied marking
  // also drops the "not renewed" line.
  const Case cases[] = {
      {"due by age, 70 days, no server",
       3,
       "061125103000",
       0,
       0,
       true,
       {kTitle, kNotRenewed, L"Ключи проверки не обновлялись", L"более 70 дней (дня)", kLast, L"2025.11.06 10:30:00",
        kSupport, L"Ошибка связи с сервером ОКП"}},
      {"due by age, 20 days, storage refuses",
       3,
       "261225103000",
       0,
       kStorageError + 3,
       false,
       {kTitle, kNotRenewed, L"Ключи проверки не обновлялись", L"более 20 дней (дня)", kLast, L"2025.12.26 10:30:00",
        L"Отказ ФН"}},
      {"never renewed, no server",
       3,
       std::nullopt,
       0,
       0,
       true,
       {kTitle, kNotRenewed, L"Ключи проверки ни разу не обновлялись", L"Ошибка связи с сервером ОКП"}},
      {"an unreadable date counts as never",
       3,
       "xx0126103000",
       0,
       0,
       true,
       {kTitle, kNotRenewed, L"Ключи проверки ни разу не обновлялись", L"Ошибка связи с сервером ОКП"}},
      {"urgent, storage refuses",
       2,
       std::nullopt,
       0,
       kStorageError + 0x24,
       false,
       {kTitle, kNotRenewed, kSupport, L"Неизвестный ответ сервиса", L"обновления ключей проверки"}},
      {"asked, wrong sequence",
       1,
       std::nullopt,
       0,
       kStorageError + 0x33,
       false,
       {kTitle, kNotRenewed, L"Неверная последовательность команд", L"при работе с маркированными товарами"}},
      {"state unreadable: by age",
       std::nullopt,
       "311225103000",
       0,
       0,
       true,
       {kTitle, kNotRenewed, L"Ключи проверки не обновлялись", L"более 15 дней (дня)", kLast, L"2025.12.31 10:30:00",
        L"Ошибка связи с сервером ОКП"}},
      {"storage in a wrong state", 3, std::nullopt, 0x3432, 0, false, {kTitle, kNotRenewed, L"Неверное состояние ФН"}},
      {"storage failure", 3, std::nullopt, 0x3433, 0, false, {kTitle, kNotRenewed, L"Отказ ФН"}},
      {"marking denied", 3, std::nullopt, 0x3462, 0, false, {kTitle, L"Запрещена работа с маркированными товарами"}},
  };
  // All cases share one device and one register, so whatever a case changes must be cleared or set
  // again before the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    due(c.renewalState, c.lastRenewal);
    with([&](State& s) {
      s.print.lines.clear();
      s.fiscalStorage.errors.clear();
      // Errors are keyed by the storage command, so this refuses D7 alone and leaves the other
      // commands answering.
      if (c.stateRefusal) s.fiscalStorage.errors[0xD7] = c.stateRefusal;
      s.fiscalStorage.keys.answerResults.clear();
      // An empty list stands for no planned refusal of the keys server's answer, which D1 brings
      // to the storage.
      if (c.answerRefusal) s.fiscalStorage.keys.answerResults.push_back(c.answerRefusal);
      s.fiscalStorage.queries.keysServer = "127.0.0.1:" + std::to_string(port);
    });
    // The dead port goes into the register's settings only, while the storage's own address keeps
    // naming the live server. The expected connection error thus also shows that the report's
    // renewal reads the settings.
    if (c.serverDown) keysServerInSettings("127.0.0.1", std::to_string(deadPort()));
    LogTest::LogCapture log;
    // A failed renewal has to end in printed lines; an exception here would reach the caller of
    // the report.
    EXPECT_NO_THROW(device->doReportUpdateFnmKeys());
    EXPECT_EQ(printed(), c.lines);
    // Puts the live port back, since the cases where the storage refuses need the server to answer
    // first.
    keysServerInSettings("127.0.0.1", std::to_string(port));
  }
}

// The log line must carry both the code and the description of the renewal's exception, which the
// printed report replaces with its own wording.
TEST_F(KeysReport, AFailureIsLoggedWithItsCodeAndDescription) {
  due(3, std::nullopt);
  keysServerInSettings("127.0.0.1", std::to_string(deadPort()));
  LogTest::LogCapture log;
  device->doReportUpdateFnmKeys();
  EXPECT_TRUE(log.contains(L"Не удалось обновить ключи: [411 - Ошибка обновления ключей проверки - нет связи]"));
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Quen
