/*
 * Drives the marking methods through the component with a fake driver whose answers each test sets
 * beforehand. A test usually requests a code, then asks for its result or confirms it, and
 * compares the returned XML, the number of driver calls and the stored codes. The stored state
 * belongs to the driver handle and survives a reset of the fake, which is why a test can request
 * first and then reset to count only the later calls.
 */
#include <gtest/gtest.h>

#include "addin1c/component/device_method_fixture.h"

namespace Quen::Component1C::FiscalPrinter::Testing {
namespace {

// The first two flags are set, so the expected "ResultCode" is 1 + 2 = 3.
const wchar_t* const kReady =
    LR"({"ready":true,"onlineValidation":{"itemInfoCheckResult":{"imcCheckFlag":true,"imcCheckResult":true,
        "imcStatusInfo":false,"imcEstimatedStatusCorrect":false,"ecrStandAloneFlag":false},
        "markOperatorItemStatus":"itemEstimatedStatusCorrect","markOperatorResponseResult":"correct"}})";
const wchar_t* const kNotReady = LR"({"ready":false})";

// The extra text lands inside a tag that closes itself, so it can hold attributes but no child
// element.
std::string request(const std::string& guid, const std::string& code, const std::string& more = "") {
  return "<RequestKM GUID=\"" + guid + "\" MarkingCode=\"" + code + "\" " + more + "/>";
}

// In the answers that run returns, element 0 is the return value, element 1 the device id and the
// arguments given to args follow from element 2. So the XML answer of RequestKM is element 3,
// while GetProcessingKMResult has its text in element 2 and its status in element 3.
class MarkingMethodsTest : public DeviceMethodTest {
 protected:
  // Reads the live state of the first driver handle, so a device must be open.
  const Marking::MarkingCodes& state() { return object().markingCodes(object().driverHandles().at(0)); }
  bool requestCode(const std::string& guid, const std::string& code, const std::string& more = "") {
    return run(L"RequestKM", args({request(guid, code, more), ""}))[0].asBool();
  }
  bool confirm(const std::string& guid, int type) { return run(L"ConfirmKM", args({guid, type}))[0].asBool(); }
  Json::Value processingResult() { return run(L"GetProcessingKMResult", args({"", 0})); }
};

TEST_F(MarkingMethodsTest, RequestSendsTheCheckAndAnswersTheStorageCheck) {
  struct Case {
    std::string more;
    const char* params;
  } cases[] = {
      {"", R"({"imc":"010460","imcType":"auto","itemEstimatedStatus":0,"imcModeProcessing":0,
               "waitForResult":true,"notSendToServer":false})"},
      {R"(PlannedStatus="2" ProcessingMode="1" WaitForResult="False" NotSendToServer="True")",
       R"({"imc":"010460","imcType":"auto","itemEstimatedStatus":2,"imcModeProcessing":1,
           "waitForResult":false,"notSendToServer":true})"},
      // Neither spelling of a boolean: the defaults.
      {R"(WaitForResult="0" NotSendToServer="1")",
       R"({"imc":"010460","imcType":"auto","itemEstimatedStatus":0,"imcModeProcessing":0,
           "waitForResult":true,"notSendToServer":false})"},
      {R"(Quantity="2.500" MeasureOfQuantity="11"><FractionalQuantity Numerator="1" Denominator="3"/></RequestKM>)",
       R"({"imc":"010460","imcType":"auto","itemEstimatedStatus":0,"imcModeProcessing":0,
           "waitForResult":true,"notSendToServer":false,"itemQuantity":2.5,"itemUnits":11,
           "itemFractionalAmount":"1/3"})"},
  };
  for (const Case& c : cases) {
    // Leaves just this case's task in the fake, as the count of 1 below requires.
    m_fake.reset();
    jsonResult(L"beginMarkingCodeValidation", LR"({"offlineValidation":{"fmCheck":true,"fmCheckResult":false}})");
    // A request with a child element closes itself.
    std::string xml = c.more.find("</RequestKM>") == std::string::npos
                          ? request("g1", "010460", c.more)
                          : "<RequestKM GUID=\"g1\" MarkingCode=\"010460\" " + c.more;
    Json::Value answer = run(L"RequestKM", args({xml, ""}));
    ASSERT_TRUE(answer[0].asBool()) << c.more;
    ASSERT_EQ(tasks().size(), 1u);
    // Compared as parsed JSON, so the order of members does not matter, while an extra or missing
    // one fails the test. The last case also shows the conversions: "2.500" is sent as 2.5, "11"
    // as a number and the fraction as the text "1/3".
    Json::Value expected;
    expected["type"] = "beginMarkingCodeValidation";
    expected["params"] = parseJson(c.params);
    EXPECT_EQ(tasks()[0], expected) << c.more;
    EXPECT_EQ(answer[3].asString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<RequestKMResult Checking=\"True\" "
              "CheckingResult=\"False\"/>\n");
  }
  // The loop's last case is the latest request, so its fraction is the one in the state. The
  // result is still -1, since nothing has been confirmed.
  EXPECT_EQ(state().last().guid, "g1");
  EXPECT_EQ(state().last().fractionalQuantity, "1/3");
  EXPECT_EQ(state().last().checkResult, -1);
}

// Broken XML, a wrong root element and a confirmation without a request each fail with their own
// code, and the counts show that they do so before the driver is asked.
TEST_F(MarkingMethodsTest, BadRequestsReachNoDriver) {
  struct Case {
    const char* method;
    Json::Value arguments;
    int code;
    const char* text;
  } cases[] = {
      {"RequestKM", args({"<RequestKM", ""}), 999, "Ошибка разбора XML"},
      {"RequestKM", args({"<Request GUID=\"g\"/>", ""}), 501, "Не найден тег \"RequestKM\""},
      {"ConfirmKM", args({"g", 0}), 420, "Контрольная марка не проверена"},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    Json::Value answer = run(Utils::utf8ToWstr(c.method), c.arguments);
    EXPECT_FALSE(answer[0].asBool()) << c.method;
    EXPECT_EQ(lastError(), std::make_pair(c.code, std::string(c.text))) << c.method;
    EXPECT_EQ(m_fake.countCalls("process_json"), 0) << c.method;
    EXPECT_EQ(m_fake.countCalls("accept_marking_code"), 0) << c.method;
  }
  // The status task runs before the missing request is noticed.
  m_fake.reset();
  // The poll has to read the last request to know whether to wait. There is none here, so it ends
  // with the same error as the confirmation above.
  EXPECT_FALSE(processingResult()[0].asBool());
  EXPECT_EQ(lastError(), std::make_pair(420, std::string("Контрольная марка не проверена")));
  EXPECT_EQ(m_fake.countCalls("process_json"), 1);
}

TEST_F(MarkingMethodsTest, ResultOfACheckNotWaitedForIsPolledUntilReady) {
  ASSERT_TRUE(requestCode("g1", "010460", R"(WaitForResult="false")"));
  m_fake.reset();
  // The general answer, used from the third call on, because the two lines below override the
  // first and second. That makes three calls in all.
  jsonResult(L"getMarkingCodeValidationStatus", kReady);
  jsonResultAt(L"getMarkingCodeValidationStatus", 1, kNotReady);
  jsonResultAt(L"getMarkingCodeValidationStatus", 2, kNotReady);
  Json::Value answer = processingResult();
  ASSERT_TRUE(answer[0].asBool());
  EXPECT_EQ(m_fake.countCalls("process_json"), 3);
  EXPECT_EQ(answer[3].asInt(), 0);
  EXPECT_EQ(answer[2].asString(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProcessingKMResult GUID=\"g1\" Result=\"True\" "
            "ResultCode=\"3\" StatusInfo=\"1\" HandleCode=\"0\"/>\n");
  EXPECT_TRUE(logHas("1C|2|СтатусЗапроса - [0]"));

  // A check that ends in the driver's error ends the poll too.
  m_fake.reset();
  jsonResult(L"getMarkingCodeValidationStatus", LR"({"ready":false,"driverError":{"code":401,"error":"x"}})");
  jsonResultAt(L"getMarkingCodeValidationStatus", 1, kNotReady);
  answer = processingResult();
  EXPECT_EQ(m_fake.countCalls("process_json"), 2);
  EXPECT_EQ(answer[3].asInt(), 2);
  EXPECT_EQ(answer[2].asString(), "");
}

// The request waits by default, so the status is asked for once even when the answer is "not
// ready".
TEST_F(MarkingMethodsTest, ResultOfAWaitedCheckIsPolledOnce) {
  ASSERT_TRUE(requestCode("g1", "010460"));
  // The cases cover how status and XML are derived. Error code 0 is no error, while 404 turns a
  // ready check into status 2 without a text. Four flags without "imcCheckResult" give 1 + 4 + 8 +
  // 16 = 29. Unknown operator texts give 3 for "StatusInfo" and 2 for "HandleCode", and absent
  // ones leave the attributes out. An answer that is not JSON counts as not ready.
  struct Case {
    const wchar_t* result;
    int status;
    const char* xml;
  } cases[] = {
      {kNotReady, 1, ""},
      {LR"({"ready":true,"driverError":{"code":0}})", 0,
       "<ProcessingKMResult GUID=\"g1\" Result=\"False\" ResultCode=\"0\"/>"},
      {LR"({"ready":true,"driverError":{"code":404,"error":"нет связи"}})", 2, ""},
      {LR"({"ready":true,"onlineValidation":{"itemInfoCheckResult":{"imcCheckFlag":true,"imcStatusInfo":true,
           "imcEstimatedStatusCorrect":true,"ecrStandAloneFlag":true},
           "markOperatorItemStatus":"itemEstimatedStatusIncorrect","markOperatorResponseResult":"incorrect"}})",
       0, "<ProcessingKMResult GUID=\"g1\" Result=\"False\" ResultCode=\"29\" StatusInfo=\"2\" HandleCode=\"1\"/>"},
      {LR"({"ready":true,"onlineValidation":{"markOperatorItemStatus":"itemStatusUnknown",
           "markOperatorResponseResult":"unexpected"}})",
       0, "<ProcessingKMResult GUID=\"g1\" Result=\"False\" ResultCode=\"0\" StatusInfo=\"3\" HandleCode=\"2\"/>"},
      {L"{not json", 1, ""},
  };
  for (const Case& c : cases) {
    m_fake.reset();
    jsonResult(L"getMarkingCodeValidationStatus", c.result);
    Json::Value answer = processingResult();
    ASSERT_TRUE(answer[0].asBool());
    EXPECT_EQ(m_fake.countCalls("process_json"), 1);
    EXPECT_EQ(answer[3].asInt(), c.status) << Utils::wstrToUtf8(c.result);
    // An empty expectation stands for an empty text; otherwise the declaration and the final
    // newline are added here to keep the table short.
    std::string xml = *c.xml ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + std::string(c.xml) + "\n" : "";
    EXPECT_EQ(answer[2].asString(), xml) << Utils::wstrToUtf8(c.result);
  }
}

TEST_F(MarkingMethodsTest, ConfirmAcceptsOrDeclinesOnlyTheCodeUnderCheck) {
  ASSERT_TRUE(requestCode("g1", "010460"));
  m_fake.reset();
  // The identifier differs from the latest request, so neither driver call may happen.
  EXPECT_FALSE(confirm("g2", 0));
  EXPECT_EQ(lastError(), std::make_pair(410, std::string("Индентификатор запроса не соответствует проверяемой КМ")));
  EXPECT_EQ(m_fake.countCalls("accept_marking_code") + m_fake.countCalls("decline_marking_code"), 0);

  // Declining stores nothing but leaves "g1" as the code under check, so it can still be accepted
  // below.
  EXPECT_TRUE(confirm("g1", 1));
  EXPECT_EQ(m_fake.countCalls("decline_marking_code"), 1);
  EXPECT_TRUE(state().items().empty());

  // The accept leaves 15 in parameter 2106, which is where the method reads the check result from.
  outputInt("accept_marking_code", 2106, 15);
  EXPECT_TRUE(confirm("g1", 0));
  ASSERT_EQ(state().items().size(), 1u);
  EXPECT_EQ(state().items()[0].checkResult, 15);

  // The same code checked again replaces its entry.
  ASSERT_TRUE(requestCode("g3", "010460"));
  outputInt("accept_marking_code", 2106, 7);
  EXPECT_TRUE(confirm("g3", 0));
  ASSERT_EQ(state().items().size(), 1u);
  EXPECT_EQ(state().items()[0].guid, "g3");
  EXPECT_EQ(state().items()[0].checkResult, 7);

  // A refused accept leaves the state and reaches GetLastError.
  ASSERT_TRUE(requestCode("g4", "020460"));
  fail("accept_marking_code", 402, L"Марка не проверена в ФН");
  EXPECT_FALSE(confirm("g4", 0));
  EXPECT_EQ(lastError(), std::make_pair(402, std::string("Марка не проверена в ФН")));
  EXPECT_EQ(state().items().size(), 1u);
}

// The state is keyed by driver handle, not by device id: a code requested under one id can be
// confirmed under another that shares the handle.
TEST_F(MarkingMethodsTest, SessionsAndDeviceIdsOfOneHandleShareTheState) {
  std::string first = m_id;
  // Opening again gives another id, yet the driver handle stays the same one.
  m_id = open();
  ASSERT_EQ(object().driverHandles().size(), 1u);
  ASSERT_TRUE(requestCode("g1", "010460"));
  m_id = first;
  EXPECT_TRUE(confirm("g1", 0));
  EXPECT_EQ(state().items().size(), 1u);

  m_fake.reset();
  EXPECT_TRUE(run(L"CloseSessionRegistrationKM", args({}))[0].asBool());
  EXPECT_EQ(m_fake.countCalls("cancel_marking_code_validation"), 1);
  // Closing a session cancels the running check but keeps the accepted code.
  EXPECT_EQ(state().items().size(), 1u);

  // A refused clear ends the method before the state is emptied.
  fail("clear_marking_code_validation_result", 1, L"Нет связи");
  EXPECT_FALSE(run(L"OpenSessionRegistrationKM", args({}))[0].asBool());
  EXPECT_EQ(state().items().size(), 1u);
  // Removes the failure set above, so that the same call now succeeds and its driver calls are
  // counted from zero.
  m_fake.reset();
  EXPECT_TRUE(run(L"OpenSessionRegistrationKM", args({}))[0].asBool());
  EXPECT_EQ(m_fake.countCalls("clear_marking_code_validation_result"), 1);
  EXPECT_EQ(m_fake.countCalls("cancel_marking_code_validation"), 1);
  EXPECT_TRUE(state().items().empty());
  // Opening also forgets the latest request, so the error is 420, nothing checked, and not the 410
  // of a differing identifier.
  EXPECT_FALSE(confirm("g1", 0));
  EXPECT_EQ(lastError().first, 420);
}

}  // namespace
}  // namespace Quen::Component1C::FiscalPrinter::Testing
