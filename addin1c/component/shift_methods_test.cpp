/*
 * Runs the shift, report, receipt-copy, X report, line-length and cash-drawer methods against a
 * scripted driver, m_fake. A test scripts query outputs, task results, records or failures, calls
 * the method by its 1C name through run(), then compares what came back with what reached the
 * driver. In the answer, index 0 is the success flag and the values given to args() start at index
 * 2, so an output passed second is read at index 3. tasks() holds the JSON tasks the driver
 * received, and m_fake.reset() drops both them and the scripting, so a scenario that follows a
 * reset has to script again.
 */
#include <gtest/gtest.h>

#include "addin1c/component/device_method_fixture.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// The answers are compared as whole strings, so the body must bring its own indentation and its
// final newline.
std::string output(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OutputParameters>\n" + body + "</OutputParameters>\n";
}

// All four blocks are expected even when there is nothing to report; an empty one still holds a
// Parameters element without attributes.
const char* const kEmptyBlocks =
    "        <CountersOperationType1>\n            <Parameters/>\n        </CountersOperationType1>\n"
    "        <CountersOperationType2>\n            <Parameters/>\n        </CountersOperationType2>\n"
    "        <CountersOperationType3>\n            <Parameters/>\n        </CountersOperationType3>\n"
    "        <CountersOperationType4>\n            <Parameters/>\n        </CountersOperationType4>\n";

// The attributes are pasted in as they are, so they must already be valid XML; an empty string
// gives a Parameters element on which every attribute is missing.
std::string input(const std::string& attributes) {
  return "<InputParameters><Parameters " + attributes + "/></InputParameters>";
}

// Only the lowercase text "false" adds electronically to the task. "False", "0" and a missing
// attribute all leave the member out rather than writing it as false, and without a cashier the
// operator member is left out as well.
TEST_F(DeviceMethodTest, OpenShiftSendsElectronicallyOnlyForTheExactFalse) {
  struct Case {
    std::string xml;
    const char* task;
  } cases[] = {
      {input(R"(CashierName="Иванов" CashierINN="500100732259" PrintRequired="false")"),
       R"({"type":"openShift","operator":{"name":"Иванов","vatin":"500100732259"},"electronically":true})"},
      {input(R"(PrintRequired="False")"), R"({"type":"openShift"})"},
      {input(R"(PrintRequired="0")"), R"({"type":"openShift"})"},
      {input(""), R"({"type":"openShift"})"},
      // Well-formed, but not the method's elements: every attribute's default.
      {R"(<Parameters CashierName="x" PrintRequired="false"/>)", R"({"type":"openShift"})"},
  };
  for (const Case& c : cases) {
    // Without the reset the tasks of earlier cases would add up and the size check below would
    // fail from the second case on.
    m_fake.reset();
    EXPECT_TRUE(run(L"OpenShift", args({c.xml, ""}))[0].asBool()) << c.xml;
    ASSERT_EQ(tasks().size(), 1u);
    EXPECT_EQ(tasks()[0], parseJson(c.task)) << c.xml;
  }
}

TEST_F(DeviceMethodTest, OpenShiftAnswersTheShiftFromTheTaskResultAndTheStorageFlags) {
  // The offset in the result is dropped, not applied: 10:11:12+03:00 comes out as 10:11:12, not as
  // 07:11:12.
  jsonResult(L"openShift",
             LR"({"fiscalParams":{"fiscalDocumentDateTime":"2026-12-17T10:11:12+03:00","shiftNumber":7}})");
  // Two storage flags are raised and the third is left alone, so two of the FN attributes are
  // expected true and FNFail false.
  outputBool(whenFnQuery(LIBPLIX_FNDT_FN_INFO), LIBPLIX_PARAM_FN_NEED_REPLACEMENT, true);
  outputBool(whenFnQuery(LIBPLIX_FNDT_FN_INFO), LIBPLIX_PARAM_FN_MEMORY_OVERFLOW, true);
  Json::Value answer = run(L"OpenShift", args({input(""), ""}));
  EXPECT_EQ(answer[3].asString(),
            output("    <Parameters ShiftNumber=\"7\" DateTime=\"2026-12-17T10:11:12\" ShiftState=\"2\" "
                   "FNError=\"true\" FNOverflow=\"true\" FNFail=\"false\"/>\n"));
  EXPECT_TRUE(logHas("1C|2|ВыходныеПараметры - [" + answer[3].asString() + "]"));

  // The storage cannot answer, and the result is no JSON: defaults, and success.
  m_fake.reset();
  // Neither problem may fail the method, because the driver did carry out the openShift task.
  // ShiftState stays 2 although no shift state is scripted, while number and date fall back to 0
  // and the start of 1970.
  fail(whenFnQuery(LIBPLIX_FNDT_FN_INFO), 3, L"Ошибка ФН");
  jsonResult(L"openShift", L"{not json");
  answer = run(L"OpenShift", args({input(""), ""}));
  EXPECT_TRUE(answer[0].asBool());
  EXPECT_EQ(answer[3].asString(),
            output("    <Parameters ShiftNumber=\"0\" DateTime=\"1970-01-01T00:00:00\" ShiftState=\"2\" "
                   "FNError=\"false\" FNOverflow=\"false\" FNFail=\"false\"/>\n"));
}

TEST_F(DeviceMethodTest, ATaskResultThatCannotBeReadGivesTheDefaults) {
  // 5000 nested arrays go past JsonCpp's default depth limit of 1000, which it reports by throwing
  // instead of returning an error; the method must survive that too.
  const std::wstring deep = std::wstring(5000, L'[') + std::wstring(5000, L']');
  // Besides broken text, these cover valid JSON of the wrong shape: an array as the root, a word
  // where the number belongs, a number where the date belongs, and an array in place of the
  // fiscalParams object.
  const std::wstring results[] = {L"{not json", L"[1, 2]", deep,
                                  LR"({"fiscalParams":{"shiftNumber":"seven","fiscalDocumentDateTime":5}})",
                                  LR"({"fiscalParams":[1]})"};
  for (const auto& result : results) {
    m_fake.reset();
    jsonResult(L"openShift", result.c_str());
    Json::Value answer = run(L"OpenShift", args({input(""), ""}));
    EXPECT_TRUE(answer[0].asBool());
    EXPECT_EQ(answer[3].asString(),
              output("    <Parameters ShiftNumber=\"0\" DateTime=\"1970-01-01T00:00:00\" ShiftState=\"2\" "
                     "FNError=\"false\" FNOverflow=\"false\" FNFail=\"false\"/>\n"));
  }
}

// Scripts a closed shift and builds the answer expected for it. The expected values in closed()
// and tail() repeat those in scriptShift(), so the two sides have to be changed together, and
// scriptShift() must be called again after a reset.
class CloseShiftTest : public DeviceMethodTest {
 protected:
  // The ffd value decides whether the shift counters are read: the tests see no record reading at
  // 105, but do see it at 110 and 120.
  void scriptShift(unsigned ffd) {
    jsonResult(L"closeShift",
               LR"({"fiscalParams":{"fiscalDocumentDateTime":"2026-12-17T23:00:01+03:00","shiftNumber":12}})");
    outputInt(whenFnQuery(LIBPLIX_FNDT_FFD_VERSIONS), LIBPLIX_PARAM_FFD_VERSION, ffd);
    outputInt(whenFnQuery(LIBPLIX_FNDT_OFD_EXCHANGE_STATUS), LIBPLIX_PARAM_DOCUMENTS_COUNT, 4);
    outputInt(whenFnQuery(LIBPLIX_FNDT_OFD_EXCHANGE_STATUS), LIBPLIX_PARAM_DOCUMENT_NUMBER, 31);
    outputDateTime(whenFnQuery(LIBPLIX_FNDT_OFD_EXCHANGE_STATUS), LIBPLIX_PARAM_DATE_TIME, 2026, 12, 17, 9, 5, 0);
    // As a double this sum is 0.30000000000000004, so the "0.3" expected in tail() proves that the
    // amount is rounded before it is written.
    outputDouble(whenQuery(LIBPLIX_DT_CASH_SUM), LIBPLIX_PARAM_SUM, 0.1 + 0.2);
  }
  void addCounters(int receiptType, unsigned count, double sum, unsigned corrections, double correctionsSum) {
    // The record calls below name no record, so the new one has to be added before its fields are
    // filled.
    addRecord(LIBPLIX_RT_FN_SUM_COUNTERS);
    recordInt(LIBPLIX_PARAM_RECEIPT_TYPE, static_cast<unsigned>(receiptType));
    recordInt(LIBPLIX_PARAM_RECEIPTS_COUNT, count);
    recordDouble(LIBPLIX_PARAM_RECEIPTS_SUM, sum);
    recordInt(LIBPLIX_PARAM_CORRECTIONS_COUNT, corrections);
    recordDouble(LIBPLIX_PARAM_CORRECTIONS_SUM, correctionsSum);
  }
  // The counter argument is the rest of the opening tag, each attribute with its leading space.
  // Callers pass DocumentsCounter followed by tail(), or tail() alone when the count must be
  // absent.
  static std::string closed(const std::string& counter, const std::string& blocks) {
    return output("    <Parameters ShiftNumber=\"12\" DateTime=\"2026-12-17T23:00:01\" ShiftState=\"1\"" + counter +
                  ">\n" + blocks + "    </Parameters>\n");
  }
  // Attributes set after the blocks still print in the opening tag.
  static std::string tail() {
    // Backlog count 4, first number 31 and 09:05:00 are the exchange status values from
    // scriptShift(); the flags are false because no storage flag is scripted.
    return " CashBalance=\"0.3\" BacklogDocumentsCounter=\"4\" BacklogDocumentFirstNumber=\"31\" "
           "BacklogDocumentFirstDateTime=\"2026-12-17T09:05:00\" FNError=\"false\" FNOverflow=\"false\" "
           "FNFail=\"false\"";
  }
};

// Below 110 the count is known to be zero, so the attribute is written as 0. That differs from a
// failed read, where the attribute is missing.
TEST_F(CloseShiftTest, BelowFfd11TheCounterIsZeroAndTheBlocksEmpty) {
  scriptShift(105);
  Json::Value answer = run(L"CloseShift", args({input(R"(CashierName="К" PrintRequired="false")"), ""}));
  EXPECT_TRUE(answer[0].asBool());
  EXPECT_EQ(tasks()[0], parseJson(R"({"type":"closeShift","operator":{"name":"К"},"electronically":true})"));
  EXPECT_EQ(answer[3].asString(), closed(" DocumentsCounter=\"0\"" + tail(), kEmptyBlocks));
  // The empty blocks must come from not asking at all, not from a read that found nothing.
  EXPECT_EQ(m_fake.countCalls("begin_read_records"), 0);
}

// DocumentsCounter adds up the receipts of every record, 3 + 2 + 1 = 6. The one correction inside
// the sell record is not added, or the result would be 7. Sell fills block 1 and buy block 3,
// while blocks 2 and 4 get no record and stay empty.
TEST_F(CloseShiftTest, TheShiftCountersFillTheirBlocksAndCountEveryReceipt) {
  scriptShift(110);
  addCounters(LIBPLIX_RT_SELL, 3, 300.5, 1, 10);
  addCounters(LIBPLIX_RT_BUY, 2, 20, 0, 0);
  addCounters(LIBPLIX_RT_SELL_CORRECTION, 1, 5, 0, 0);  // counted, no block
  Json::Value answer = run(L"CloseShift", args({input(""), ""}));
  EXPECT_EQ(answer[3].asString(),
            closed(" DocumentsCounter=\"6\"" + tail(),
                   "        <CountersOperationType1>\n            <Parameters CheckCount=\"3\" "
                   "TotalChecksAmount=\"300.5\" CorrectionCheckCount=\"1\" TotalCorrectionChecksAmount=\"10\"/>\n"
                   "        </CountersOperationType1>\n"
                   "        <CountersOperationType2>\n            <Parameters/>\n        </CountersOperationType2>\n"
                   "        <CountersOperationType3>\n            <Parameters CheckCount=\"2\" "
                   "TotalChecksAmount=\"20\" CorrectionCheckCount=\"0\" TotalCorrectionChecksAmount=\"0\"/>\n"
                   "        </CountersOperationType3>\n"
                   "        <CountersOperationType4>\n            <Parameters/>\n        </CountersOperationType4>\n"));
  // A reading that was begun has to be ended, and just once, also when it ran through normally.
  EXPECT_EQ(m_fake.countCalls("end_read_records"), 1);
  EXPECT_FALSE(tasks()[0].isMember("operator"));
}

// The sell record is delivered before the connection error, yet its 3 receipts must not show up: a
// partial sum would look like a real one. The blocks are empty and DocumentsCounter is missing
// instead of 0, while the method still succeeds because the close itself did.
TEST_F(CloseShiftTest, ACountersReadThatDoesNotEndWithNoMoreDataIsNotReportedAsTheShiftsCount) {
  scriptShift(120);
  addCounters(LIBPLIX_RT_SELL, 3, 300, 0, 0);
  recordsEndWith(LIBPLIX_RT_FN_SUM_COUNTERS, LIBPLIX_ERROR_NO_CONNECTION, L"Нет связи");
  Json::Value answer = run(L"CloseShift", args({input(""), ""}));
  EXPECT_TRUE(answer[0].asBool());
  EXPECT_EQ(answer[3].asString(), closed(tail(), kEmptyBlocks));
  // The failed read must still release its record reading.
  EXPECT_EQ(m_fake.countCalls("end_read_records"), 1);

  // Nor one that cannot begin.
  m_fake.reset();
  scriptShift(120);
  // With no reading begun the result is the same as for one that broke off: no counter, empty
  // blocks.
  fail("begin_read_records", LIBPLIX_ERROR_NOT_SUPPORTED, L"Не поддерживается в данной версии");
  answer = run(L"CloseShift", args({input(""), ""}));
  EXPECT_EQ(answer[3].asString(), closed(tail(), kEmptyBlocks));
}

TEST_F(CloseShiftTest, GuardedReadsKeepTheirDefaultsButTheVersionsQueryIsNotGuarded) {
  scriptShift(105);
  // These replace the good answers scripted just above for the same two queries. Cash and backlog
  // then fall back to zeros, and the backlog date to an empty text, unlike the shift's DateTime,
  // which falls back to 1970.
  fail(whenFnQuery(LIBPLIX_FNDT_OFD_EXCHANGE_STATUS), 3, L"Ошибка ФН");
  fail(whenQuery(LIBPLIX_DT_CASH_SUM), 3, L"Ошибка ФН");
  Json::Value answer = run(L"CloseShift", args({input(""), ""}));
  EXPECT_NE(answer[3].asString().find(" CashBalance=\"0\" BacklogDocumentsCounter=\"0\" "
                                      "BacklogDocumentFirstNumber=\"0\" BacklogDocumentFirstDateTime=\"\""),
            std::string::npos)
      << answer[3].asString();

  // A failure of the versions query fails both methods with the driver's own code and text, and
  // the output parameter keeps what the caller passed in.
  for (const wchar_t* method : {L"CloseShift", L"ReportCurrentStatusOfSettlements"}) {
    m_fake.reset();
    fail(whenFnQuery(LIBPLIX_FNDT_FFD_VERSIONS), 235, L"Ошибка ФН");
    answer = run(method, args({input(""), "untouched"}));
    EXPECT_FALSE(answer[0].asBool());
    EXPECT_EQ(answer[3].asString(), "untouched");
    EXPECT_EQ(lastError(), std::make_pair(235, std::string("Ошибка ФН")));
  }
}

// The two check numbers have different sources: CheckNumber is the number of the last document,
// 44, and ShiftClosingCheckNumber is the receipt number of the shift query, 3.
TEST_F(DeviceMethodTest, CurrentStatusFromItsQueries) {
  outputInt(whenFnQuery(LIBPLIX_FNDT_LAST_DOCUMENT), LIBPLIX_PARAM_DOCUMENT_NUMBER, 44);
  outputInt(whenQuery(LIBPLIX_DT_SHIFT_STATE), LIBPLIX_PARAM_SHIFT_STATE, LIBPLIX_SS_EXPIRED);
  outputInt(whenFnQuery(LIBPLIX_FNDT_SHIFT), LIBPLIX_PARAM_SHIFT_NUMBER, 9);
  outputInt(whenFnQuery(LIBPLIX_FNDT_SHIFT), LIBPLIX_PARAM_RECEIPT_NUMBER, 3);
  outputInt(whenFnQuery(LIBPLIX_FNDT_OFD_EXCHANGE_STATUS), LIBPLIX_PARAM_DOCUMENTS_COUNT, 2);
  outputInt(whenFnQuery(LIBPLIX_FNDT_OFD_EXCHANGE_STATUS), LIBPLIX_PARAM_DOCUMENT_NUMBER, 43);
  outputDateTime(whenFnQuery(LIBPLIX_FNDT_OFD_EXCHANGE_STATUS), LIBPLIX_PARAM_DATE_TIME, 2026, 1, 2, 3, 4, 5);
  // The sum is rounded to two decimals, so 1234.565 must come out as 1234.57.
  outputDouble(whenQuery(LIBPLIX_DT_CASH_SUM), LIBPLIX_PARAM_SUM, 1234.565);
  // The first argument is no XML; a method that parses its input would refuse it with 999, as
  // BadInputIsRefusedBeforeTheDriver shows for others.
  Json::Value answer = run(L"GetCurrentStatus", args({"not even read", ""}));
  EXPECT_EQ(answer[3].asString(),
            output("    <Parameters ShiftNumber=\"9\" ShiftState=\"3\" CheckNumber=\"44\" "
                   "ShiftClosingCheckNumber=\"3\" CashBalance=\"1234.57\" BacklogDocumentsCounter=\"2\" "
                   "BacklogDocumentFirstNumber=\"43\" BacklogDocumentFirstDateTime=\"2026-01-02T03:04:05\"/>\n"));
  // The status is put together from queries alone, so no JSON task may reach the driver.
  EXPECT_TRUE(tasks().empty());

  struct Case {
    int driverState;
    const char* code;
  } states[] = {
      {LIBPLIX_SS_CLOSED, "ShiftState=\"1\""}, {LIBPLIX_SS_OPENED, "ShiftState=\"2\""}, {7, "ShiftState=\"3\""}};
  // The value 7 is none of the driver's known states and must map to 3 like the expired one.
  for (const Case& c : states) {
    m_fake.reset();
    outputInt(whenQuery(LIBPLIX_DT_SHIFT_STATE), LIBPLIX_PARAM_SHIFT_STATE, static_cast<unsigned>(c.driverState));
    EXPECT_NE(run(L"GetCurrentStatus", args({"", ""}))[3].asString().find(c.code), std::string::npos);
  }

  // Every query is needed: any failure is the method's.
  for (const std::string& failing :
       {whenFnQuery(LIBPLIX_FNDT_LAST_DOCUMENT), whenQuery(LIBPLIX_DT_SHIFT_STATE), whenFnQuery(LIBPLIX_FNDT_SHIFT),
        whenFnQuery(LIBPLIX_FNDT_OFD_EXCHANGE_STATUS), whenQuery(LIBPLIX_DT_CASH_SUM)}) {
    // After the reset the queries that are not scripted succeed, as the loop above relies on, so
    // the one scripted failure is the sole cause of the error.
    m_fake.reset();
    fail(failing, 2, L"Нет связи");
    answer = run(L"GetCurrentStatus", args({"", "untouched"}));
    EXPECT_FALSE(answer[0].asBool()) << failing;
    EXPECT_EQ(answer[3].asString(), "untouched");
    EXPECT_EQ(lastError(), std::make_pair(2, std::string("Нет связи")));
  }
}

// Scripts an open shift at 120 with a report task that succeeds. The totals document is left to
// each test, because it decides what goes into the blocks.
class SettlementsReportTest : public DeviceMethodTest {
 protected:
  void SetUp() override {
    DeviceMethodTest::SetUp();
    // The backlog of this report comes from the status part of the task result, so no exchange
    // status query is scripted. The document number 77 is what the second task must ask for.
    jsonResult(L"reportOfdExchangeStatus",
               LR"({"fiscalParams":{"fiscalDocumentNumber":77},
                    "status":{"notSentCount":5,"notSentFirstDocNumber":70,
                              "notSentFirstDocDateTime":"2026-12-16T08:00:00+03:00"}})");
    outputInt(whenFnQuery(LIBPLIX_FNDT_FFD_VERSIONS), LIBPLIX_PARAM_FFD_VERSION, 120);
    outputInt(whenQuery(LIBPLIX_DT_SHIFT_STATE), LIBPLIX_PARAM_SHIFT_STATE, LIBPLIX_SS_OPENED);
    outputDouble(whenQuery(LIBPLIX_DT_CASH_SUM), LIBPLIX_PARAM_SUM, 100);
  }
  // Everything but the blocks is fixed by SetUp(); the backlog date again loses its +03:00 offset.
  static std::string report(const std::string& blocks) {
    return output(
        "    <Parameters ShiftState=\"2\" CashBalance=\"100\" BacklogDocumentsCounter=\"5\" "
        "BacklogDocumentFirstNumber=\"70\" BacklogDocumentFirstDateTime=\"2026-12-16T08:00:00\">\n" +
        blocks + "    </Parameters>\n");
  }
};

TEST_F(SettlementsReportTest, TheStoragesTotalsDocumentFillsTheBlocks) {
  // Inside an entry, 1135 is the count and 1201 the sum. Entry 1129 fills block 1, 1131 fills
  // block 3 and the nested 1232 fills the correction attributes of block 2. A missing sum is
  // written as 0, 150.255 is rounded to 150.26, and the 1145 entry that is no object is skipped
  // without an error.
  jsonResult(L"getFnDocument",
             LR"({"documentTLV":{"1157":{
      "1129":{"1135":3,"1201":150.255},"1131":{"1135":1},
      "1133":{"1232":{"1135":2,"1201":7},"1145":"not an object"}}}})");
  Json::Value answer = run(L"ReportCurrentStatusOfSettlements", args({input(R"(CashierName="К")"), ""}));
  ASSERT_EQ(tasks().size(), 2u);
  EXPECT_EQ(tasks()[0], parseJson(R"({"type":"reportOfdExchangeStatus","operator":{"name":"К"}})"));
  // The number 77 is taken from the first task's result, so the order of the two tasks is fixed.
  EXPECT_EQ(tasks()[1], parseJson(R"({"type":"getFnDocument","fiscalDocumentNumber":77})"));
  EXPECT_EQ(answer[3].asString(),
            report("        <CountersOperationType1>\n            <Parameters CheckCount=\"3\" "
                   "TotalChecksAmount=\"150.26\"/>\n        </CountersOperationType1>\n"
                   "        <CountersOperationType2>\n            <Parameters CorrectionCheckCount=\"2\" "
                   "TotalCorrectionChecksAmount=\"7\"/>\n        </CountersOperationType2>\n"
                   "        <CountersOperationType3>\n            <Parameters CheckCount=\"1\" "
                   "TotalChecksAmount=\"0\"/>\n        </CountersOperationType3>\n"
                   "        <CountersOperationType4>\n            <Parameters/>\n        </CountersOperationType4>\n"));
}

TEST_F(SettlementsReportTest, AFailedTotalsTaskLeavesTheBlocksEmpty) {
  // Only the second process_json run fails: the report itself has been made by then, so the method
  // still succeeds and just leaves the blocks empty.
  failRun("process_json", 2, 501, L"Документ не найден");
  Json::Value answer = run(L"ReportCurrentStatusOfSettlements", args({input(""), ""}));
  EXPECT_TRUE(answer[0].asBool());
  EXPECT_EQ(tasks().size(), 2u);
  EXPECT_EQ(answer[3].asString(), report(kEmptyBlocks));
}

// The requested number is compared with the storage's last document number, 15. An equal number
// repeats the last receipt, and 14 is printed from the storage by its number.
TEST_F(DeviceMethodTest, CheckCopyChoosesTheLastReceiptsCopyOrTheStoragesDocument) {
  outputInt(whenFnQuery(LIBPLIX_FNDT_LAST_DOCUMENT), LIBPLIX_PARAM_DOCUMENT_NUMBER, 15);
  struct Case {
    int number;
    const char* task;
  } cases[] = {{15, R"({"type":"printLastReceiptCopy"})"},
               {14, R"({"type":"printFnDocument","fiscalDocumentNumber":14})"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(run(L"PrintCheckCopy", args({c.number}))[0].asBool());
    // The tasks of both cases pile up because nothing is reset, so the newest one is checked.
    EXPECT_EQ(tasks().back(), parseJson(c.task));
    EXPECT_TRUE(logHas("1C|2|НомерЧека - [" + std::to_string(c.number) + "]"));
  }
}

TEST_F(DeviceMethodTest, XReportLineLengthAndDrawer) {
  EXPECT_TRUE(run(L"PrintXReport", args({input(R"(CashierName="К" PrintRequired="false")")}))[0].asBool());
  // PrintRequired="false" has no effect on this report: the task carries no electronically member.
  EXPECT_EQ(tasks().back(), parseJson(R"({"type":"reportX","operator":{"name":"К"}})"));

  outputInt(whenQuery(LIBPLIX_DT_RECEIPT_LINE_LENGTH), LIBPLIX_PARAM_RECEIPT_LINE_LENGTH, 48);
  // The 0 only holds the place of the output parameter, which comes back as 48 at index 2.
  Json::Value answer = run(L"GetLineLength", args({0}));
  EXPECT_TRUE(answer[0].asBool());
  EXPECT_EQ(answer[2].asInt(), 48);
  EXPECT_TRUE(logHas("1C|2|ШиринаСтроки - [48]"));

  EXPECT_TRUE(run(L"OpenCashDrawer", args({}))[0].asBool());
  EXPECT_EQ(m_fake.countCalls("open_drawer"), 1);
  // The failure is scripted after the successful opening, so both outcomes are seen on the same
  // device.
  fail("open_drawer", 2, L"Нет связи");
  EXPECT_FALSE(run(L"OpenCashDrawer", args({}))[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(2, std::string("Нет связи")));
}

// Input that cannot be parsed must be refused before any task or storage query, leaving the output
// parameter as it was.
TEST_F(DeviceMethodTest, BadInputIsRefusedBeforeTheDriver) {
  for (const wchar_t* method : {L"OpenShift", L"CloseShift", L"ReportCurrentStatusOfSettlements"}) {
    m_fake.reset();
    Json::Value answer = run(method, args({"<InputParameters><Parameters", "untouched"}));
    EXPECT_FALSE(answer[0].asBool());
    EXPECT_EQ(answer[3].asString(), "untouched");
    EXPECT_EQ(lastError(), std::make_pair(999, std::string("Ошибка разбора XML")));
    EXPECT_TRUE(tasks().empty());
    EXPECT_EQ(m_fake.countCalls("process_json") + m_fake.countCalls("fn_query_data"), 0);
  }
  // This goes through call() with an identifier written out, because run() would supply that of
  // the opened device.
  EXPECT_FALSE(call(L"GetLineLength", R"(["QUEN_KKT_1C_V10_X#9", 0])", 2)[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(15, std::string("Устройство не найдено")));
  EXPECT_FALSE(run(L"PrintCheckCopy", args({"seven"}))[0].asBool());
  EXPECT_EQ(lastError().first, 999);
  // The last reset was in the loop above, so this also proves that the text "seven" was refused
  // before the last document number was asked for.
  EXPECT_EQ(m_fake.countCalls("fn_query_data"), 0);
}

// The code and text of the driver pass through unchanged, and no partial XML replaces the output
// parameter.
TEST_F(DeviceMethodTest, ADriverFailureOfTheTaskReachesLastErrorVerbatim) {
  fail("process_json", 501, L"Смена уже открыта");
  Json::Value answer = run(L"OpenShift", args({input(""), "untouched"}));
  EXPECT_FALSE(answer[0].asBool());
  EXPECT_EQ(answer[3].asString(), "untouched");
  EXPECT_EQ(lastError(), std::make_pair(501, std::string("Смена уже открыта")));
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
