// The result of a fiscal document already in the fiscal storage, as the web
// server's recovery asks for it through the built-in executable script: the
// last document, an earlier one read from its own records, one beyond the
// last, a non-fiscal register and the refused arguments.
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scripts/keyed_register_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

// 2021-03-04 05:06:07 on the register's clock.
constexpr time_t kDocumentTime = 1614834367;

// Tests fill the answers first and call run() afterwards. Assigning a key again replaces its
// earlier answer, so a test can start from fiscalRegister() and change a single reply.
class DocumentResult : public KeyedRegisterTest {
 protected:
  // A fiscal register whose last document is number 12, a receipt.
  void fiscalRegister() {
    answers[deviceData(LIBPLIX_DT_STATUS)] = {outputs({flag(LIBPLIX_PARAM_FISCAL, true)})};
    // The number 12 is the boundary the tests work around: -1 and 12 mean the last document, 5
    // goes to the records and 13 is refused.
    answers[fn(LIBPLIX_FNDT_LAST_DOCUMENT)] = {outputs({integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, 12)})};
    answers[fn(LIBPLIX_FNDT_FN_INFO)] = {outputs({text(LIBPLIX_PARAM_SERIAL_NUMBER, L"9999078900001234")})};
    // The three trailing spaces are deliberate input: kLastReceipt expects the registration number
    // without them.
    answers[tag(1037)] = {outputs({text(LIBPLIX_PARAM_TAG_VALUE, L"0000000001012345   ")})};
    answers[tag(1060)] = {outputs({text(LIBPLIX_PARAM_TAG_VALUE, L"www.nalog.gov.ru")})};
    // Shift 3 and receipt 7 belong to the last document. An earlier document must take both from
    // its own records instead.
    answers[fn(LIBPLIX_FNDT_SHIFT)] = {
        outputs({integer(LIBPLIX_PARAM_SHIFT_NUMBER, 3), integer(LIBPLIX_PARAM_RECEIPT_NUMBER, 7)})};
    // One scripted answer is enough for repeated calls: the first test runs the script twice on
    // it.
    answers["checkDocumentClosed"] = {outputs({flag(LIBPLIX_PARAM_DOCUMENT_PRINTED, true)})};
    documentByNumber(LIBPLIX_FN_DOC_RECEIPT);
  }
  // The type is a parameter so that the exchange-status test can replace the receipt alone. The
  // reply says number 12 whichever document was asked for.
  void documentByNumber(int type) {
    answers[fn(LIBPLIX_FNDT_DOCUMENT_BY_NUMBER)] = {
        outputs({integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, 12), moment(LIBPLIX_PARAM_DATE_TIME, kDocumentTime),
                 text(LIBPLIX_PARAM_FISCAL_SIGN, L"3826540917"), integer(LIBPLIX_PARAM_FN_DOCUMENT_TYPE, type),
                 real(1020, 150.5), integer(LIBPLIX_PARAM_SHIFT_NUMBER, 3)})};
  }

  // "<code>: <result text>" of the executable script.
  std::wstring run(const std::wstring& params) {
    // The script's name and arguments are parameters of the handle, so both must be set before the
    // call that executes it.
    libplix_set_param_str(handle.get(), LIBPLIX_PARAM_SCRIPT_NAME, L"getFiscalDocumentResult");
    libplix_set_param_str(handle.get(), LIBPLIX_PARAM_SCRIPT_PARAMS, params.c_str());
    // A negative return means failure. Code and description then come from the handle in the same
    // "code: text" form as a success, so one string comparison covers both outcomes.
    if (libplix_exec_driver_script_by_id(handle.get()) < 0)
      return std::to_wstring(handle.errorCode()) + L": " + handle.description();
    // The vector starts zero-filled, and the string built from it below ends at the first null
    // character.
    std::vector<wchar_t> result(16384);
    libplix_get_param_str(handle.get(), LIBPLIX_PARAM_SCRIPT_RESULT, result.data(), static_cast<int>(result.size()));
    return L"0: " + std::wstring(result.data());
  }
};

// The time keeps the digits of the register's clock: 1614834367 is 05:06:07 when counted as UTC,
// and +03:00 is appended without shifting the hour. Members stand in alphabetical order, which the
// partial searches in other tests rely on too.
constexpr const wchar_t* kLastReceipt =
    L"0: {\"fiscalParams\":{\"fiscalDocumentDateTime\":\"2021-03-04T05:06:07+03:00\",\"fiscalDocumentNumber\":12,"
    L"\"fiscalDocumentSign\":\"3826540917\",\"fiscalReceiptNumber\":7,\"fnNumber\":\"9999078900001234\","
    L"\"fnsUrl\":\"www.nalog.gov.ru\",\"registrationNumber\":\"0000000001012345\",\"shiftNumber\":3,\"total\":150.5},"
    L"\"warnings\":{\"recovered\":true}}";

TEST_F(DocumentResult, TheLastDocumentByItsNumberOrANegativeOne) {
  fiscalRegister();
  EXPECT_EQ(run(L"{\"fiscalDocumentNumber\": -1, \"recovery\": true}"), kLastReceipt);
  EXPECT_EQ(run(L"{\"fiscalDocumentNumber\": 12, \"recovery\": true}"), kLastReceipt);
  // Only the last document asks the register whether it was printed.
  EXPECT_EQ(count("checkDocumentClosed"), 2u);
  // The shift query already gives the last document's shift and receipt numbers, so its records
  // are not opened.
  EXPECT_EQ(count("beginReadRecords"), 0u);
  // Only this reply changes. The notPrinted member appears when the flag is false and is absent
  // from kLastReceipt, where it is true.
  answers["checkDocumentClosed"] = {outputs({flag(LIBPLIX_PARAM_DOCUMENT_PRINTED, false)})};
  const std::wstring notPrinted = run(L"{\"fiscalDocumentNumber\": -1, \"recovery\": false}");
  EXPECT_NE(notPrinted.find(L"\"warnings\":{\"notPrinted\":true,\"recovered\":false}"), std::wstring::npos)
      << notPrinted;
}

TEST_F(DocumentResult, ANumberBeyondTheLastIsNoMoreData) {
  fiscalRegister();
  // 13 is greater than the last number 12, so the answer is error 123 before any records are
  // opened or the print state is asked for.
  EXPECT_EQ(run(L"{\"fiscalDocumentNumber\": 13, \"recovery\": true}"), L"123: В ФН нет запрошенных данных");
  EXPECT_EQ(count("beginReadRecords") + count("checkDocumentClosed"), 0u);
}

TEST_F(DocumentResult, AnEarlierReceiptFromItsOwnRecords) {
  fiscalRegister();
  // The key joins "records/" with the type of the record set, and the reply hands out the id that
  // later reads must carry.
  answers["records/" + std::to_string(LIBPLIX_RT_FN_DOCUMENT_TLVS)] = {
      outputs({text(LIBPLIX_PARAM_RECORDS_ID, L"r1")})};
  // Tag 1038 supplies the shift number and tag 1042 the receipt number. The failure in third place
  // marks the end of the set and is not an error of the script.
  answers["readNextRecord"] = {outputs({integer(LIBPLIX_PARAM_TAG_NUMBER, 1038), integer(LIBPLIX_PARAM_TAG_VALUE, 2)}),
                               outputs({integer(LIBPLIX_PARAM_TAG_NUMBER, 1042), integer(LIBPLIX_PARAM_TAG_VALUE, 41)}),
                               failure(LIBPLIX_ERROR_FN_NO_MORE_DATA)};
  const std::wstring answer = run(L"{\"fiscalDocumentNumber\": 5, \"recovery\": true}");
  EXPECT_NE(answer.find(L"\"fiscalDocumentNumber\":12"), std::wstring::npos) << answer;  // as the storage gives it
  EXPECT_NE(answer.find(L"\"fiscalReceiptNumber\":41"), std::wstring::npos) << answer;
  // 2 and 41 differ from the 3 and 7 of the shift query, so a match proves the numbers came from
  // the records.
  EXPECT_NE(answer.find(L"\"shiftNumber\":2"), std::wstring::npos) << answer;
  EXPECT_EQ(count("checkDocumentClosed"), 0u);
  // The set is closed once, although reading it ended with a failure code.
  EXPECT_EQ(count("endReadRecords"), 1u);
  for (const RecordedCall& call : deviceCalls()) {
    if (call.operation == "readNextRecord" || call.operation == "endReadRecords") {
      EXPECT_EQ(call.inputValue(LIBPLIX_PARAM_RECORDS_ID)->asString(), L"r1");
    }
  }
}

// Three failed attempts at the records leave the defaults, not an error.
TEST_F(DocumentResult, UnreadableRecordsGiveTheDefaults) {
  // Both codes must take the same course: neither ends the attempts early nor becomes the script's
  // error.
  for (int code : {LIBPLIX_ERROR_FN_QUERY_INTERRUPTED, LIBPLIX_ERROR_NOT_SUPPORTED}) {
    SCOPED_TRACE(code);
    // Without clearing, the second pass would count the first one's calls too and find six
    // openings instead of three.
    device.recorder.clear();
    fiscalRegister();
    answers["records/" + std::to_string(LIBPLIX_RT_FN_DOCUMENT_TLVS)] = {failure(code)};
    const std::wstring answer = run(L"{\"fiscalDocumentNumber\": 5, \"recovery\": false}");
    // The comma after the zero pins the whole value. The 7 and 3 of the shift query must not stand
    // in for the unread records.
    EXPECT_NE(answer.find(L"\"fiscalReceiptNumber\":0,"), std::wstring::npos) << answer;
    EXPECT_NE(answer.find(L"\"shiftNumber\":0,"), std::wstring::npos) << answer;
    EXPECT_EQ(answer.rfind(L"0: ", 0), 0u) << answer;
    EXPECT_EQ(count("beginReadRecords"), 3u);
    // No attempt opened a set, so there is nothing to read from.
    EXPECT_EQ(count("readNextRecord"), 0u);
  }
}

// The same failed query for the last document is tolerated on a non-fiscal register, which answers
// with empty fiscalParams, and is an error on a fiscal one.
TEST_F(DocumentResult, ANonFiscalRegisterWithoutAStorage) {
  answers[deviceData(LIBPLIX_DT_STATUS)] = {outputs({flag(LIBPLIX_PARAM_FISCAL, false)})};
  answers[fn(LIBPLIX_FNDT_LAST_DOCUMENT)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  EXPECT_EQ(run(L"{\"fiscalDocumentNumber\": -1, \"recovery\": true}"),
            L"0: {\"fiscalParams\":{},\"warnings\":{\"nonFiscal\":true,\"recovered\":true}}");
  // Only the fiscal flag changes here; the failure scripted above still stands.
  answers[deviceData(LIBPLIX_DT_STATUS)] = {outputs({flag(LIBPLIX_PARAM_FISCAL, true)})};
  const std::wstring fiscal = run(L"{\"fiscalDocumentNumber\": -1, \"recovery\": true}");
  EXPECT_EQ(fiscal.rfind(std::to_wstring(LIBPLIX_ERROR_NOT_SUPPORTED) + L": ", 0), 0u) << fiscal;
}

// Counters of the storage come with an exchange-status report from format
// 1.1 only.
TEST_F(DocumentResult, AnExchangeStatusReportOnFormat105HasNoCounters) {
  fiscalRegister();
  documentByNumber(LIBPLIX_FN_DOC_EXCHANGE_STATUS);
  answers[fn(LIBPLIX_FNDT_FFD_VERSIONS)] = {outputs({integer(LIBPLIX_PARAM_DEVICE_FFD_VERSION, LIBPLIX_FFD_1_0_5)})};
  answers[fn(LIBPLIX_FNDT_OFD_EXCHANGE_STATUS)] = {
      outputs({integer(LIBPLIX_PARAM_DOCUMENTS_COUNT, 4), integer(LIBPLIX_PARAM_DOCUMENT_NUMBER, 9),
               moment(LIBPLIX_PARAM_DATE_TIME, kDocumentTime)})};
  // A failed query for the exchange errors leaves an empty "errors" object and does not fail the
  // script.
  answers[fn(LIBPLIX_FNDT_ERRORS)] = {failure(LIBPLIX_ERROR_NOT_SUPPORTED)};
  const std::wstring answer = run(L"{\"fiscalDocumentNumber\": 12, \"recovery\": false}");
  EXPECT_NE(answer.find(L"\"errors\":{},"), std::wstring::npos) << answer;
  EXPECT_NE(answer.find(L"\"status\":{\"notSentCount\":4,\"notSentFirstDocDateTime\":\"2021-03-04T05:06:07+03:00\","
                        L"\"notSentFirstDocNumber\":9}"),
            std::wstring::npos)
      << answer;
  EXPECT_EQ(answer.find(L"fnTotals"), std::wstring::npos) << answer;
  EXPECT_EQ(answer.find(L"fnQuantityCounters"), std::wstring::npos) << answer;

  answers[fn(LIBPLIX_FNDT_FFD_VERSIONS)] = {outputs({integer(LIBPLIX_PARAM_DEVICE_FFD_VERSION, LIBPLIX_FFD_1_2)})};
  answers[deviceData(LIBPLIX_DT_SHIFT_STATE)] = {outputs({integer(LIBPLIX_PARAM_SHIFT_STATE, LIBPLIX_SS_OPENED)})};
  // Any record set read for the counters ends at its first read, yet the three groups must still
  // appear in the answer.
  answers["readNextRecord"] = {failure(LIBPLIX_ERROR_FN_NO_MORE_DATA)};
  const std::wstring counted = run(L"{\"fiscalDocumentNumber\": 12, \"recovery\": false}");
  EXPECT_NE(counted.find(L"\"fnTotals\":{\"buy\":{"), std::wstring::npos) << counted;
  EXPECT_NE(counted.find(L"\"fnQuantityCounters\":{"), std::wstring::npos) << counted;
  EXPECT_NE(counted.find(L"\"fnUnsentDocsCounters\":{"), std::wstring::npos) << counted;
  for (const RecordedCall& call : deviceCalls()) {
    // The operation is compared first because inputValue can return null for a parameter the call
    // did not carry, and the second condition dereferences it.
    if (call.operation == "queryFNData" &&
        call.inputValue(LIBPLIX_PARAM_FN_DATA_TYPE)->asInteger() == LIBPLIX_FNDT_TOTALS) {
      EXPECT_EQ(call.inputValue(LIBPLIX_PARAM_FN_COUNTERS_TYPE)->asInteger(), LIBPLIX_FNCT_SHIFT);
    }
  }
}

TEST_F(DocumentResult, BadArgumentsAreRefusedBeforeTheRegister) {
  // An empty object for "recovery" is reported as a missing field, while the number 1 is reported
  // as a wrong type.
  const struct {
    const wchar_t* params;
    const wchar_t* want;
  } kCases[] = {
      {L"{\"fiscalDocumentNumber\": 12}", L"501: Поле \"recovery\" отсутствует"},
      {L"{\"fiscalDocumentNumber\": 12, \"recovery\": {}}", L"501: Поле \"recovery\" отсутствует"},
      {L"{\"fiscalDocumentNumber\": 12, \"recovery\": 1}",
       L"501: Поле \"recovery\" имеет неверный тип (ожидается \"boolean\")"},
      {L"{\"recovery\": true}", L"501: Поле \"fiscalDocumentNumber\" отсутствует"},
      {L"{\"fiscalDocumentNumber\": \"12\", \"recovery\": true}",
       L"501: Поле \"fiscalDocumentNumber\" имеет неверный тип (ожидается \"number\")"},
      {L"", L"501: Поле \"fiscalDocumentNumber\" отсутствует"},
  };
  for (const auto& c : kCases) EXPECT_EQ(run(c.params), c.want) << c.params;
  // The recorded operations may hold only the script call itself; a query to the register here
  // would mean that checking came too late.
  for (const std::string& operation : operations()) EXPECT_EQ(operation, "execDriverScriptByID");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
