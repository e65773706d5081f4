/*
 * Checks the plain records of the web server: how a driver error becomes a record, which text a
 * code or a flag turns into, and the exact JSON and time texts. The JSON cases compare whole
 * strings, so key order, nulls and defaults are part of what they fix. The time cases build values
 * from fields, by local conversion or from stored text, and follow them to the text with its
 * offset. Where a result depends on the machine's zone, a ScopedZone holds that zone until the
 * test's end.
 */
#include "korvel/pkg/common/records.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>
#include <json/reader.h>

#include "korvel/pkg/common/records_json.h"
#include "korvel/pkg/common/scoped_zone.h"
#include "services/plix/driver_error.h"

namespace Korvel::Common {
namespace {

TEST(FromError, ADriverErrorKeepsItsCodeAndAnyOtherBecomes505) {
  const Error driver = FromError(Plix10::Services::Plix::newDriverError(2, "Нет связи"));
  EXPECT_EQ(driver.Code, 2);
  EXPECT_EQ(driver.Description, "Нет связи");
  EXPECT_EQ(driver.Type, 0);

  // The code must be found through the wrapper: 16 comes out, not the 505 given to an error that
  // carries no driver code.
  const Error wrapped =
      FromError(Plix10::Services::wrapError("задание", Plix10::Services::Plix::newDriverError(16, "Бумага")));
  EXPECT_EQ(wrapped.Code, 16);

  const Error other = FromError(Plix10::Services::newError("Устройство с указанным ID не найдено"));
  EXPECT_EQ(other.Code, 505);
  EXPECT_EQ(other.Description, "Устройство с указанным ID не найдено");
}

TEST(StatusString, NamesTheSevenCodesAndCallsTheRestUnknown) {
  const std::pair<int64_t, const char*> table[] = {
      {0, "wait"},    {1, "inProgress"}, {2, "ready"},   {3, "error"},    {4, "interrupted"},
      {5, "blocked"}, {6, "canceled"},   {7, "unknown"}, {-1, "unknown"},
  };
  // The streamed code names the failing row, since the whole table shares one source line.
  for (const auto& [code, text] : table) EXPECT_EQ(StatusString(code), text) << code;
}

TEST(FillBlockReason, TakesTheFirstFlagInTheOrderFnPaperConnection) {
  struct Case {
    bool fn, paper, connection;
    std::string before, expected;
  };
  // The first three rows drop one flag after another, so each shows which reason wins over the
  // ones behind it. The last two show that without a flag the earlier reason stays, whether empty
  // or already set.
  const Case table[] = {
      {true, true, true, "", "fnError"},
      {false, true, true, "", "paperError"},
      {false, false, true, "", "connectionError"},
      {false, false, false, "", ""},
      {false, false, false, "paperError", "paperError"},
  };
  for (const auto& c : table) {
    RequestsQueueStatus status;
    status.IsFnError = c.fn;
    status.IsPaperError = c.paper;
    status.IsConnectionError = c.connection;
    status.BlockReason = c.before;
    FillBlockReason(status);
    EXPECT_EQ(status.BlockReason, c.expected);
  }
}

TEST(QueueStatusText, IsFourLinesInTheFieldOrder) {
  RequestsQueueStatus status;
  status.Number = 3;
  status.Ready = 2;
  status.Canceled = 1;
  status.IsBlocked = true;
  status.BlockedUUID = "u-1";
  status.IsFnError = true;
  status.BlockData = "{}";
  EXPECT_EQ(queueStatusText(status),
            "number = 3, ready = 2, canceled = 1,\nblocked = true, uiud = u-1,\n"
            "paper = false, fn = true, connection = false,\ndata = {}");
}

TEST(RecordsJson, CallbackResultHasTheUuidBesideTheResults) {
  CallbackResult callback;
  callback.UUID = "abc";
  TaskResult first{{0, ""}, "ready", Json::Value(Json::objectValue)};
  first.Result["fiscalDocumentNumber"] = 12;
  // A default Json::Value is null, and the expected text keeps it as a null result instead of
  // dropping the key.
  TaskResult second{{3, "Ошибка"}, "error", Json::Value()};
  callback.result.Results = {first, second};
  EXPECT_EQ(toJson(callback), R"({"uuid":"abc","results":[{"error":{"code":0,"description":""},"status":"ready",)"
                              R"("result":{"fiscalDocumentNumber":12}},{"error":{"code":3,"description":"Ошибка"},)"
                              R"("status":"error","result":null}]})");
}

TEST(RecordsJson, DeviceKeysFollowTheRecordAndTheDefaultDeviceKeepsItsOwnValues) {
  const Device device = DefaultDevice();
  EXPECT_EQ(toJson(device),
            R"({"id":"","name":"","connectionSettings":{"model":500,"accessPassword":"","userPassword":"",)"
            R"("port":"usb","com":"1","baudRate":1200,"ipAddress":"","ipPort":0,"mac":"","ofdChannel":"auto",)"
            R"("usbDevice":"auto"},"otherSettings":{"useGlobalScriptsSettings":true,"scriptsPath":"",)"
            R"("useGlobalInvertCashDrawerStatusFlag":true,"invertCashDrawerStatus":false,)"
            R"("useGlobalAdditionalHeaderLines":true,"additionalHeaderLines":"",)"
            R"("useGlobalAdditionalFooterLines":true,"additionalFooterLines":""},)"
            R"("isActive":false,"isDefault":false,"isLock":false})");
  GlobalSettings settings;
  settings.DeleteRequestsAfter = 43200;
  EXPECT_EQ(toJson(settings),
            R"({"scriptsPath":"","invertCashDrawerStatus":false,"additionalHeaderLines":"",)"
            R"("additionalFooterLines":"","blockQueueOnPrintErrors":false,"deleteRequestsAfter":43200,)"
            R"("validateRequestsOnAdd":false})");
  RequestsQueueStatus status;
  status.IsBlocked = true;
  // Block data that does not parse as JSON must not spoil the output: the expected text has no key
  // for it at all.
  status.BlockData = "not in JSON";
  EXPECT_EQ(toJson(status),
            R"({"number":0,"ready":0,"canceled":0,"isBlocked":true,"blockedUUID":"","blockReason":""})");
}

using Testing::ScopedZone;

TEST(JsonTime, AlwaysWritesANumericOffset) {
  // The fields are written as given and the offset only labels them: 07:08:09 stays 07:08:09 and
  // gains -02:00.
  EXPECT_EQ(toJson(timeFromFields(2024, 3, 5, 7, 8, 9, -2 * 3600)), "\"2024-03-05T07:08:09-02:00\"");
  EXPECT_EQ(toJson(timeFromFields(2024, 1, 31, 14, 5, 9, 0)), "\"2024-01-31T14:05:09+00:00\"");
  EXPECT_EQ(jsonTimeText(timeFromFields(2024, 1, 31, 14, 5, 9, 5 * 3600 + 30 * 60)), "2024-01-31T14:05:09+05:30");
  EXPECT_EQ(jsonTimeText(earliestTime()), "0001-01-01T00:00:00+00:00");

  const ScopedZone zone("UTC+2");  // POSIX sign: two hours behind UTC
  // This is 09:08:09 UTC, so a clock two hours behind shows 07:08:09.
  const auto moment = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} + std::chrono::hours(9) +
                      std::chrono::minutes(8) + std::chrono::seconds(9);
  EXPECT_EQ(jsonTimeText(localTime(moment)), "2024-03-05T07:08:09-02:00");
}

TEST(JsonTime, StoredTextsReadAsUtcFieldsAndAnUnreadableOneAsTheEarliestTime) {
  // Equality covers the offset too, so these cases also show that a stored text gets offset zero.
  EXPECT_EQ(timeFromStoredText("2024-01-31 14:05:09"), timeFromFields(2024, 1, 31, 14, 5, 9));
  EXPECT_EQ(timeFromStoredText("2024-01-31T14:05:09.250"), timeFromFields(2024, 1, 31, 14, 5, 9));
  EXPECT_EQ(timeFromStoredText("2024-01-31"), timeFromFields(2024, 1, 31, 0, 0, 0));
  // Month 13, 30 February and hour 25 have digits in the right places, so they pass the digit
  // reading and fail at the range check. The last text fails because of what follows its seconds.
  for (const char* bad : {"", "yesterday", "2024-13-01 00:00:00", "2024-02-30 10:00:00", "2024-01-31 25:00:00",
                          "2024-01-31 10:00:00 garbage"})
    EXPECT_EQ(timeFromStoredText(bad), earliestTime()) << bad;

  // POSIX sign again: MSK-3 is three hours ahead of UTC, so the fields stay 14:05:09 and gain
  // +03:00.
  const ScopedZone zone("MSK-3");
  const TimeValue local = setCurrentLocal(timeFromStoredText("2024-01-31 14:05:09"));
  EXPECT_EQ(jsonTimeText(local), "2024-01-31T14:05:09+03:00");
}

}  // namespace
}  // namespace Korvel::Common
