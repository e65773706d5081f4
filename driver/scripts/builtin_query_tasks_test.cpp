// The built-in tasks that read the register's state and counters, through
// the C interface's task entry points on the recording register.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scripts/keyed_register_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

// Checks what the register-reading tasks answer by scripting the register first and comparing the
// answer text afterwards. A test fills the answers map under keys built by deviceData or fn, runs
// a task that has only a type, and gets one string back: the error code, a colon, then JSON or the
// error's text. An entry in answers stays until it is assigned again, so later steps of a test
// build on earlier ones. Recorded calls pile up in the same way until the recorder is cleared,
// which matters where calls are counted. Expected JSON lists its fields alphabetically, whatever
// order the outputs have.
class QueryTasks : public KeyedRegisterTest {
 protected:
  // The task of that type without fields.
  std::wstring run(const std::wstring& type) { return runTask(L"{\"type\":\"" + type + L"\"}"); }
};

TEST_F(QueryTasks, StatusAnswersWithNamedStates) {
  // 1614834367 seconds is 05:06:07 on 2021-03-04 in UTC. The answer shows the same clock time with
  // +03:00 after it, so the moment is labelled with the zone and not shifted by three hours.
  answers[deviceData(LIBPLIX_DT_STATUS)] = {
      outputs({flag(LIBPLIX_PARAM_BLOCKED, false), flag(LIBPLIX_PARAM_COVER_OPENED, true),
               moment(LIBPLIX_PARAM_DATE_TIME, 1614834367), flag(LIBPLIX_PARAM_FISCAL, true),
               flag(LIBPLIX_PARAM_FN_FISCAL, true), flag(LIBPLIX_PARAM_FN_PRESENT, true),
               flag(LIBPLIX_PARAM_RECEIPT_PAPER_PRESENT, false), flag(LIBPLIX_PARAM_CASHDRAWER_OPENED, false),
               integer(LIBPLIX_PARAM_SHIFT_STATE, LIBPLIX_SS_EXPIRED)})};
  EXPECT_EQ(run(L"getDeviceStatus"),
            L"0: {\"deviceStatus\":{\"blocked\":false,\"cashDrawerOpened\":false,\"coverOpened\":true,"
            L"\"currentDateTime\":\"2021-03-04T05:06:07+03:00\",\"fiscal\":true,\"fnFiscal\":true,\"fnPresent\":true,"
            L"\"paperPresent\":false,\"shift\":\"expired\"}}");
  // Replaces the good status answer. The one query this task depends on now fails, so the answer
  // is the driver's code and text with no partial JSON.
  answers[deviceData(LIBPLIX_DT_STATUS)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  EXPECT_EQ(run(L"getDeviceStatus"), L"11: Не поддерживается в данной версии");
  // No check of its own: alone it is refused by the validate-only entry.
  EXPECT_EQ(handle.validate(L"{\"type\":\"getDeviceStatus\"}"), -1);
  // The -1 only says that the check refused; the reason has to be read from the handle, here 504.
  EXPECT_EQ(handle.errorCode(), 504);
}

TEST_F(QueryTasks, ShiftStatusCountsDocumentsOfAClosedShiftOnly) {
  // Scripted before the opened shift is tried, so that documentsCount missing from the first
  // answer comes from the shift's state and not from an unanswered query.
  answers[fn(LIBPLIX_FNDT_DOCUMENTS_COUNT_IN_SHIFT)] = {outputs({integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, 17)})};
  answers[deviceData(LIBPLIX_DT_SHIFT_STATE)] = {
      outputs({integer(LIBPLIX_PARAM_SHIFT_STATE, LIBPLIX_SS_OPENED), integer(LIBPLIX_PARAM_SHIFT_NUMBER, 4),
               moment(LIBPLIX_PARAM_DATE_TIME, 1614834367)})};
  EXPECT_EQ(run(L"getShiftStatus"),
            L"0: {\"shiftStatus\":{\"expiredTime\":\"2021-03-04T05:06:07+03:00\",\"number\":4,\"state\":\"opened\"}}");
  // Same shift number, now closed: the count of 17 appears. A moment of 0 is still written out, as
  // the first second of 1970, and does not drop expiredTime.
  answers[deviceData(LIBPLIX_DT_SHIFT_STATE)] = {
      outputs({integer(LIBPLIX_PARAM_SHIFT_STATE, LIBPLIX_SS_CLOSED), integer(LIBPLIX_PARAM_SHIFT_NUMBER, 4),
               moment(LIBPLIX_PARAM_DATE_TIME, 0)})};
  EXPECT_EQ(run(L"getShiftStatus"),
            L"0: {\"shiftStatus\":{\"documentsCount\":17,\"expiredTime\":\"1970-01-01T00:00:00+03:00\",\"number\":4,"
            L"\"state\":\"closed\"}}");
  // The count is an optional extra. When its query fails the task still answers code 0, only
  // without documentsCount, unlike a failed status query, which ends getDeviceStatus.
  answers[fn(LIBPLIX_FNDT_DOCUMENTS_COUNT_IN_SHIFT)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  EXPECT_EQ(run(L"getShiftStatus"),
            L"0: {\"shiftStatus\":{\"expiredTime\":\"1970-01-01T00:00:00+03:00\",\"number\":4,\"state\":\"closed\"}}");
}

TEST_F(QueryTasks, DeviceInfoLeavesAnUnknownFormatOut) {
  // The firmware version arrives in the status answer under the same parameter that the separate
  // unit version query uses for the configuration. The two different values, 5.8.100 and 9.1, show
  // that neither overwrites the other in the result.
  answers[deviceData(LIBPLIX_DT_STATUS)] = {outputs(
      {text(LIBPLIX_PARAM_UNIT_VERSION, L"5.8.100"), integer(LIBPLIX_PARAM_MODEL, 69),
       text(LIBPLIX_PARAM_MODEL_NAME, L"Модель 69"), integer(LIBPLIX_PARAM_RECEIPT_LINE_LENGTH, 48),
       integer(LIBPLIX_PARAM_RECEIPT_LINE_LENGTH_PIX, 576), text(LIBPLIX_PARAM_SERIAL_NUMBER, L"00106100000001")})};
  answers[deviceData(LIBPLIX_DT_UNIT_VERSION)] = {outputs({text(LIBPLIX_PARAM_UNIT_VERSION, L"9.1")})};
  // The device's 115 has no text form here, so ffdVersion is missing from the answer, while the
  // storage's value beside it still becomes "1.2". One unknown version does not fail the task or
  // hide the other.
  answers[fn(LIBPLIX_FNDT_FFD_VERSIONS)] = {outputs(
      {integer(LIBPLIX_PARAM_DEVICE_FFD_VERSION, 115), integer(LIBPLIX_PARAM_FN_FFD_VERSION, LIBPLIX_FFD_1_2)})};
  EXPECT_EQ(
      run(L"getDeviceInfo"),
      L"0: {\"deviceInfo\":{\"configurationVersion\":\"9.1\",\"firmwareVersion\":\"5.8.100\",\"fnFfdVersion\":\"1.2\","
      L"\"model\":69,\"modelName\":\"Модель 69\",\"receiptLineLength\":48,\"receiptLineLengthPix\":576,"
      L"\"serial\":\"00106100000001\"}}");
  // The scripted answer is keyed by the data type alone and would be given for whichever unit was
  // asked. The recorded inputs therefore have to be searched to see that the configuration was the
  // unit requested.
  for (const RecordedCall& call : deviceCalls()) {
    // The operation name is tested first because the data type is dereferenced straight away, and
    // calls of other operations need not carry that parameter.
    if (call.operation == "queryDeviceData" &&
        call.inputValue(LIBPLIX_PARAM_DATA_TYPE)->asInteger() == LIBPLIX_DT_UNIT_VERSION) {
      EXPECT_EQ(call.inputValue(LIBPLIX_PARAM_UNIT_TYPE)->asInteger(), static_cast<uint32_t>(LIBPLIX_UT_CONFIGURATION));
    }
  }
}

TEST_F(QueryTasks, SmallReadsAndTheirShapes) {
  // getCashDrawerStatus joins two reads: the cash sum goes under counters and the short status
  // supplies the drawer flag.
  answers[deviceData(LIBPLIX_DT_CASH_SUM)] = {outputs({real(LIBPLIX_PARAM_SUM, 1250.75)})};
  answers[deviceData(LIBPLIX_DT_SHORT_STATUS)] = {outputs({flag(LIBPLIX_PARAM_CASHDRAWER_OPENED, true)})};
  answers[deviceData(LIBPLIX_DT_STEP_RESOURCE)] = {outputs({integer(LIBPLIX_PARAM_COUNT, 123456)})};
  // One answer serves every department and receipt type, so all sums are 2 and only the shape and
  // the number of queries can be checked. A whole sum is written as 2, with no decimals.
  answers[deviceData(LIBPLIX_DT_DEPARTMENT_SUM)] = {outputs({real(LIBPLIX_PARAM_SUM, 2)})};
  EXPECT_EQ(run(L"getCashDrawerStatus"),
            L"0: {\"cashDrawerStatus\":{\"cashDrawerOpened\":true},\"counters\":{\"cashSum\":1250.75}}");
  EXPECT_EQ(run(L"getStepResource"), L"0: {\"stepCounter\":{\"rollupOverall\":123456}}");
  const std::wstring departments = run(L"getDepartmentSum");
  EXPECT_NE(departments.find(L"\"department5\":{\"buy\":2,\"buyReturn\":2,\"sell\":2,\"sellReturn\":2}"),
            std::wstring::npos)
      << departments;
  // The recorder has not been cleared since the test began, so this adds up three tasks: 2 reads
  // for the drawer, 1 for the step counter and 20 for the departments, which is 5 departments with
  // 4 receipt types.
  EXPECT_EQ(count("queryDeviceData"), 2u + 1u + 20u);
  // The first failed department ends the task.
  answers[deviceData(LIBPLIX_DT_DEPARTMENT_SUM)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  // Forgets the 23 queries counted so far but leaves the scripted answers in place, so the count
  // below belongs to the failing run alone.
  device.recorder.clear();
  EXPECT_EQ(run(L"getDepartmentSum"), L"11: Не поддерживается в данной версии");
  EXPECT_EQ(count("queryDeviceData"), 1u);
  // The one task of this family with a check of its own, which accepts.
  EXPECT_EQ(handle.validate(L"{\"type\":\"getMcu\"}"), 0);
}

// A register with 7 payment types that keeps no buy receipts: the shift's
// counters leave out what it refuses with a tolerated code and clear it.
TEST_F(QueryTasks, ShiftTotalsSkipToleratedRefusals) {
  // Seven payment types are numbered 0 to 6: five have names in the answer, and the last two
  // appear as userPaymentType-5 and userPaymentType-6.
  answers["readModelFlags"] = {outputs({integer(LIBPLIX_PARAM_CAP_PAYMENTS_COUNT, 7)})};
  answers[deviceData(LIBPLIX_DT_RECEIPT_COUNT)] = {outputs({integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, 3)})};
  // All sums get the same 10, so what the expected answer shows is which fields are present and
  // where, not which query filled them.
  for (int type : {LIBPLIX_DT_SHIFT_TOTALS, LIBPLIX_DT_PAYMENT_SUM, LIBPLIX_DT_CASHIN_SUM, LIBPLIX_DT_CASHOUT_SUM,
                   LIBPLIX_DT_CASH_SUM})
    answers[deviceData(type)] = {outputs({real(LIBPLIX_PARAM_SUM, 10)})};
  for (int type : {LIBPLIX_DT_CASHIN_COUNT, LIBPLIX_DT_CASHOUT_COUNT})
    answers[deviceData(type)] = {outputs({integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, 1)})};
  // The last counter is refused: the handle must not keep that error.
  answers[deviceData(LIBPLIX_DT_SHIFT_STATE)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  // A key with the receipt type appended wins over the plain one, so only buy is refused and the
  // other three types keep the general answers. With count, sum and payments all refused, buy is
  // still listed with an empty payments object.
  for (int type : {LIBPLIX_DT_RECEIPT_COUNT, LIBPLIX_DT_SHIFT_TOTALS, LIBPLIX_DT_PAYMENT_SUM})
    answers[deviceData(type) + "/" + std::to_string(LIBPLIX_RT_BUY)] = {failure(LIBPLIX_ERROR_INVALID_RECEIPT_TYPE)};
  // Narrower still: one payment type of one receipt type. Only sell loses userPaymentType-6;
  // buyReturn and sellReturn keep it.
  answers[deviceData(LIBPLIX_DT_PAYMENT_SUM) + "/" + std::to_string(LIBPLIX_RT_SELL) + "/6"] = {
      failure(LIBPLIX_ERROR_INVALID_PAYMENT_TYPE)};
  const std::wstring sell =
      L"\"sell\":{\"count\":3,\"payments\":{\"cash\":10,\"credit\":10,\"electronically\":10,\"other\":10,"
      L"\"prepaid\":10,\"userPaymentType-5\":10},\"sum\":10}";
  EXPECT_EQ(run(L"getShiftTotals"),
            L"0: {\"shiftTotals\":{\"cashDrawer\":{\"sum\":10},\"income\":{\"count\":1,\"sum\":10},"
            L"\"outcome\":{\"count\":1,\"sum\":10},\"receipts\":{\"buy\":{\"payments\":{}},"
            L"\"buyReturn\":{\"count\":3,\"payments\":{\"cash\":10,\"credit\":10,\"electronically\":10,"
            L"\"other\":10,\"prepaid\":10,\"userPaymentType-5\":10,\"userPaymentType-6\":10},\"sum\":10}," +
                sell +
                L",\"sellReturn\":{\"count\":3,\"payments\":{\"cash\":10,\"credit\":10,\"electronically\":10,"
                L"\"other\":10,\"prepaid\":10,\"userPaymentType-5\":10,\"userPaymentType-6\":10},\"sum\":10}}}}");
  // The refused shift state was tolerated, so its error must be gone from the handle. Otherwise a
  // caller who reads the code after a successful task would see a failure.
  EXPECT_EQ(handle.errorCode(), 0);

  // A code only the shift's counters tolerate ends the overall ones.
  answers[deviceData(LIBPLIX_DT_NON_NULLABLE_SUM)] = {outputs({real(LIBPLIX_PARAM_SUM, 100)})};
  answers[deviceData(LIBPLIX_DT_NON_NULLABLE_SUM_BY_PAYMENTS)] = {outputs({real(LIBPLIX_PARAM_SUM, 50)})};
  // Here a refused buy leaves out the payments object altogether, where the shift's totals keep an
  // empty one. The sum of 100 comes from another query and stays.
  answers[deviceData(LIBPLIX_DT_NON_NULLABLE_SUM_BY_PAYMENTS) + "/" + std::to_string(LIBPLIX_RT_BUY)] = {
      failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  const std::wstring overall = run(L"getOverallTotals");
  EXPECT_NE(overall.find(L"\"buy\":{\"sum\":100},\"buyReturn\":{\"payments\":{\"cash\":50,"), std::wstring::npos)
      << overall;
  // The same refusal that merely dropped a field of the shift's totals ends the overall totals
  // with code 60. The set of tolerated codes belongs to the task and is not shared.
  answers[deviceData(LIBPLIX_DT_NON_NULLABLE_SUM_BY_PAYMENTS) + "/" + std::to_string(LIBPLIX_RT_SELL) + "/2"] = {
      failure(LIBPLIX_ERROR_INVALID_PAYMENT_TYPE)};
  // rfind with position 0 can match only at the very start, so a result of 0 means that the answer
  // begins with this text.
  EXPECT_EQ(run(L"getOverallTotals").rfind(L"60: ", 0), 0u);
}

TEST_F(QueryTasks, FiscalStorageInformation) {
  // Both versions have a text form this time, 100 being written as "1.0", so neither field is left
  // out as it is in the device information.
  answers[fn(LIBPLIX_FNDT_FFD_VERSIONS)] = {outputs(
      {integer(LIBPLIX_PARAM_DEVICE_FFD_VERSION, LIBPLIX_FFD_1_2), integer(LIBPLIX_PARAM_FN_FFD_VERSION, 100)})};
  answers[fn(LIBPLIX_FNDT_VALIDITY)] = {
      outputs({integer(LIBPLIX_PARAM_REGISTRATIONS_COUNT, 2), integer(LIBPLIX_PARAM_REGISTRATIONS_REMAIN, 28),
               moment(LIBPLIX_PARAM_DATE_TIME, 1614834367)})};
  // State 5 has no name and is answered as "unknown" instead of failing. Of the warning flags only
  // the need for replacement is given; the other four are not in the outputs and read as false.
  answers[fn(LIBPLIX_FNDT_FN_INFO)] = {
      outputs({text(LIBPLIX_PARAM_SERIAL_NUMBER, L"9999078900001234"), text(LIBPLIX_PARAM_FN_VERSION, L"fn v 2.0"),
               text(LIBPLIX_PARAM_FN_EXECUTION, L"Ф2"), flag(LIBPLIX_PARAM_FN_CONTAINS_KEYS_UPDATER_SERVER_URI, true),
               integer(LIBPLIX_PARAM_FN_STATE, 5), flag(LIBPLIX_PARAM_FN_NEED_REPLACEMENT, true)})};
  EXPECT_EQ(
      run(L"getFnInfo"),
      L"0: {\"fnInfo\":{\"execution\":\"Ф2\",\"ffdVersion\":\"1.2\",\"fnContainsKeysUpdaterServerUri\":true,"
      L"\"fnFfdVersion\":\"1.0\",\"livePhase\":\"unknown\",\"numberOfRegistrations\":2,"
      L"\"registrationsRemaining\":28,\"serial\":\"9999078900001234\",\"validityDate\":\"2021-03-04T05:06:07+03:00\","
      L"\"version\":\"fn v 2.0\",\"warnings\":{\"criticalError\":false,\"memoryOverflow\":false,"
      L"\"needReplacement\":true,\"ofdTimeout\":false,\"resourceExhausted\":false}}}");
  answers[fn(LIBPLIX_FNDT_LAST_DOCUMENT)] = {outputs({integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, 40)})};
  answers[fn(LIBPLIX_FNDT_SHIFT)] = {outputs({integer(LIBPLIX_PARAM_RECEIPT_NUMBER, 6)})};
  // Only the start of the answer is compared: document number 40 comes from the last document
  // query and receipt number 6 from the shift query, and the contents of warnings are left open.
  const std::wstring status = run(L"getFnStatus");
  EXPECT_EQ(status.rfind(L"0: {\"fnStatus\":{\"fiscalDocumentNumber\":40,\"fiscalReceiptNumber\":6,\"warnings\":{", 0),
            0u)
      << status;
  // The validity data is required: without it getFnInfo answers the error alone, although the
  // versions and the storage's information are still scripted and readable.
  answers[fn(LIBPLIX_FNDT_VALIDITY)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  EXPECT_EQ(run(L"getFnInfo"), L"11: Не поддерживается в данной версии");
}

TEST_F(QueryTasks, ExchangeStatusWithTheirErrors) {
  // The flag for data to send is absent from these outputs. A missing flag is left out of warnings
  // here, not written as false as getFnInfo does with its own.
  answers[fn(LIBPLIX_FNDT_OFD_EXCHANGE_STATUS)] = {
      outputs({integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, 2), integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, 31),
               moment(LIBPLIX_PARAM_DATE_TIME, 0), moment(LIBPLIX_PARAM_LAST_SUCCESSFUL_OKP, 1614834367)})};
  // Only the network error is given. The missing document number and the fn and ofd errors still
  // appear, with 0 and empty descriptions, so the answer keeps its full shape.
  answers[fn(LIBPLIX_FNDT_ERRORS)] = {
      outputs({integer(LIBPLIX_PARAM_COMMAND_CODE, 7), integer(LIBPLIX_PARAM_NETWORK_ERROR, 3),
               text(LIBPLIX_PARAM_NETWORK_ERROR_TEXT, L"нет связи"), moment(LIBPLIX_PARAM_DATE_TIME, 1614834367)})};
  // The register does not report whether there is data to send.
  EXPECT_EQ(
      run(L"ofdExchangeStatus"),
      L"0: {\"errors\":{\"documentNumber\":0,\"fn\":{\"code\":0,\"description\":\"\"},\"fnCommandCode\":7,"
      L"\"lastSuccessConnectionDateTime\":\"2021-03-04T05:06:07+03:00\",\"network\":{\"code\":3,"
      L"\"description\":\"нет связи\"},\"ofd\":{\"code\":0,\"description\":\"\"}},\"status\":{"
      L"\"lastSuccessKeysUpdate\":\"2021-03-04T05:06:07+03:00\",\"notSentCount\":2,"
      L"\"notSentFirstDocDateTime\":\"1970-01-01T00:00:00+03:00\",\"notSentFirstDocNumber\":31},\"warnings\":{}}");
  // The flag is present this time, with the value false, and must show up as false. Together with
  // the empty warnings above this separates "not reported" from "reported as false".
  answers[fn(LIBPLIX_FNDT_ISM_EXCHANGE_STATUS)] = {
      outputs({integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, 1), flag(LIBPLIX_PARAM_DATA_FOR_SEND_IS_EMPTY, false)})};
  answers[fn(LIBPLIX_FNDT_ISM_ERRORS)] = {outputs({integer(LIBPLIX_PARAM_ISM_ERROR, 9)})};
  const std::wstring ism = run(L"ismExchangeStatus");
  EXPECT_NE(ism.find(L"\"ism\":{\"code\":9,"), std::wstring::npos) << ism;
  // The notice number was not among the outputs and falls back to 0. The closing brace in the
  // searched text also pins it as the last field of its object.
  EXPECT_NE(ism.find(L"\"notSentFirstNoticeNumber\":0}"), std::wstring::npos) << ism;
  EXPECT_NE(ism.find(L"\"warnings\":{\"dataForSendIsEmpty\":false}"), std::wstring::npos) << ism;
  // The status query still answers, but the errors are a required second read, so their failure
  // replaces the whole answer.
  answers[fn(LIBPLIX_FNDT_ERRORS)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  EXPECT_EQ(run(L"ofdExchangeStatus"), L"11: Не поддерживается в данной версии");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
