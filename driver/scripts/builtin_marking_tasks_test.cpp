// The marking-code tasks and the marking module on the recording register:
// the per-code answers of the list tasks, the wait with its timeout, accept
// or decline, and the single steps. Waits here use timeouts of about a
// second; nothing asserts on elapsed time.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/scripts/document_tasks_test_util.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

using Operations = std::vector<std::string>;

// The item check for a result word of 15: bits 0 to 3 give the four true flags, and the clear bit
// 4 gives the false ecrStandAloneFlag. It is a bare member without outer braces, so it can be
// spliced into a larger expected object. The answers are compared as exact text, so the order of
// the keys matters.
constexpr const wchar_t* kAllChecked =
    L"\"itemInfoCheckResult\":{\"ecrStandAloneFlag\":false,\"imcCheckFlag\":true,\"imcCheckResult\":true,"
    L"\"imcEstimatedStatusCorrect\":true,\"imcStatusInfo\":true}";

// Scripts the register's replies for the two halves of a check, the storage's at the begin and the
// server's at the status query. Both helpers only fill answers, so they must run before the task.
// A list of several replies is used up in order, while a lone reply serves repeated calls; a test
// that needs another reply for one operation overwrites that entry after calling the helper.
class MarkingTasks : public DocumentTaskTest {
 protected:
  // The storage checked the code (bits 0 and 1) with reason "checked".
  void offlineAccepts() {
    answers["beginMarkingCodeValidation"] = {
        outputs({integer(LIBPLIX_PARAM_MARKING_CODE_VALIDATION_RESULT, 3),
                 integer(LIBPLIX_PARAM_MARKING_CODE_OFFLINE_VALIDATION_ERROR, LIBPLIX_CER_CHECKED)})};
  }
  // The server's answer is ready with the given result word and no error.
  void serverAnswers(unsigned word, const std::wstring& tags = L"") {
    // The tag values are in every reply, but the task reads just those named in the tag list. With
    // the default empty list the answer therefore has no operator or barcode fields, though the
    // outputs hold them.
    answers["getMarkingCodeValidationStatus"] = {
        outputs({flag(LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY, true),
                 integer(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT, word),
                 integer(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR, 0),
                 flag(LIBPLIX_PARAM_IS_REQUEST_SENT, true), text(LIBPLIX_PARAM_TLV_LIST, tags), integer(2005, 10),
                 integer(2109, LIBPLIX_OIS_SALE_STOPPED), integer(2105, LIBPLIX_ORR_INCORRECT),
                 integer(2100, LIBPLIX_MCT12_SHORT), text(2101, L"bar"), integer(2102, 1)})};
    // Accepting gives an item check result of its own, so the same word has to be in this reply
    // too. A test that scripts acceptMarkingCode differently must do so after this helper, or its
    // entry is replaced.
    answers["acceptMarkingCode"] = {outputs({integer(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT, word)})};
  }
};

// Faults are named by their full path, with the index for a list entry, and one bad entry fails
// the whole task with 501 in place of an answer per code. A timeout given as text is refused even
// when the list of codes is empty.
TEST_F(MarkingTasks, FieldFaults) {
  const struct {
    const wchar_t* task;
    const wchar_t* want;
  } kCases[] = {
      {L"{\"type\":\"validateMarks\",\"params\":[{\"imc\":\"a\"},{\"imcType\":\"auto\"}]}",
       L"501: Поле \"params[1].imc\" отсутствует"},
      {L"{\"type\":\"validateMarks\",\"params\":[{\"imc\":\"a\",\"itemUnits\":\"parsec\"}]}",
       L"501: Некорректное значение поля \"params[0].itemUnits\" (parsec)"},
      {L"{\"type\":\"validateMarks\",\"timeout\":\"5\",\"params\":[]}",
       L"501: Поле \"timeout\" имеет неверный тип (ожидается \"number|undefined\")"},
      {L"{\"type\":\"addMarksToBuffer\"}", L"501: Поле \"params\" отсутствует"},
      {L"{\"type\":\"pingIsm\",\"timeout\":\"1000\"}",
       L"501: Поле \"timeout\" имеет неверный тип (ожидается \"number|undefined\")"},
      {L"{\"type\":\"beginMarkingCodeValidation\",\"params\":{\"imc\":\"a\",\"imcModeProcessing\":0}}",
       L"501: Поле \"params.itemEstimatedStatus\" отсутствует"},
      {L"{\"type\":\"beginMarkingCodeValidation\",\"params\":{\"imc\":\"a\",\"itemEstimatedStatus\":1}}",
       L"501: Поле \"params.imcModeProcessing\" отсутствует"},
  };
  for (const auto& c : kCases) EXPECT_EQ(runTask(c.task), c.want) << c.task;
  // In the first case entry 0 is valid and entry 1 is not, so an empty record shows that all
  // entries are checked before the first code is begun.
  EXPECT_TRUE(registerOperations().empty());
}

// The first code is refused at the begin and cancelled; the second is
// checked, accepted and answered in full.
TEST_F(MarkingTasks, ValidateMarksAnswersPerCode) {
  offlineAccepts();
  // Taken out before the entry is overwritten, so that the refusal can be put ahead of the reply
  // offlineAccepts made: the first begin fails, the second succeeds.
  auto accepted = answers["beginMarkingCodeValidation"].front();
  answers["beginMarkingCodeValidation"] = {failure(LIBPLIX_ERROR_MARKING_CODE_VALIDATION_IN_PROGRESS), accepted};
  serverAnswers(15, L"2005;2109;2105;2100;2101;2102");
  // The task as a whole answers 0 although its first code failed, as faults of the register are
  // told in each code's driverError. The refused code has nothing but that error. For the second,
  // the six listed tags fill the operator fields, among them 2101 as imcBarcode and 2102 as
  // imcModeProcessing, while the item check appears twice: once from the acceptance and once
  // inside onlineValidation.
  EXPECT_EQ(
      runTask(L"{\"type\":\"validateMarks\",\"params\":[{\"imc\":\"AQI=\"},{\"imc\":\"(01)x%\",\"imcType\":\"auto\","
              L"\"itemEstimatedStatus\":\"itemDryForSale\",\"itemQuantity\":1.5,\"itemUnits\":\"kilogram\","
              L"\"itemFractionalAmount\":\"1/2\",\"imcModeProcessing\":0}]}"),
      std::wstring(L"0: [{\"driverError\":{\"code\":401,\"description\":\"Процедура проверки КМ уже запущена\","
                   L"\"error\":\"imcCheckIsRun\"}},"
                   L"{\"driverError\":{\"code\":0},") +
          kAllChecked +
          L",\"offlineValidation\":{\"fmCheck\":true,\"fmCheckErrorReason\":\"checked\",\"fmCheckResult\":true},"
          L"\"onlineValidation\":{\"imcBarcode\":\"bar\",\"imcModeProcessing\":1,\"imcType\":\"imcShort\"," +
          kAllChecked +
          L",\"markOperatorItemStatus\":\"itemSaleStopped\",\"markOperatorResponse\":{\"itemStatusCheck\":true,"
          L"\"responseStatus\":true},\"markOperatorResponseResult\":\"incorrect\"},\"sentImcRequest\":true}]");
  // The refused begin is still followed by a cancel before the next code starts. The status is
  // asked once, as the first reply is already ready.
  EXPECT_EQ(registerOperations(),
            (Operations{"beginMarkingCodeValidation", "cancelMarkingCodeValidation", "beginMarkingCodeValidation",
                        "getMarkingCodeValidationStatus", "acceptMarkingCode"}));
  // A Base64 code goes as its bytes, anything else as its text; a missing
  // status sets none.
  EXPECT_EQ(inputsOf("beginMarkingCodeValidation", 0),
            sets({{LIBPLIX_PARAM_MARKING_CODE, "[01 02]"}, {LIBPLIX_PARAM_MARKING_WAIT_FOR_VALIDATION_RESULT, "1"}}));
  // Fields given by name reach the register as numbers, and the fraction stays text. The brackets
  // and the percent sign are outside the Base64 alphabet, so this code goes as text, whereas
  // "AQI=" above decodes to the bytes 01 02. Waiting was not mentioned in the task and is on by
  // default.
  EXPECT_EQ(inputsOf("beginMarkingCodeValidation", 1), sets({{LIBPLIX_PARAM_MARKING_CODE, "(01)x%"},
                                                             {LIBPLIX_PARAM_MARKING_CODE_TYPE, "256"},
                                                             {LIBPLIX_PARAM_MARKING_CODE_STATUS, "2"},
                                                             {LIBPLIX_PARAM_MARKING_PROCESSING_MODE, "0"},
                                                             {LIBPLIX_PARAM_QUANTITY, "1.5"},
                                                             {LIBPLIX_PARAM_MEASUREMENT_UNIT, "11"},
                                                             {LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY, "1/2"},
                                                             {LIBPLIX_PARAM_MARKING_WAIT_FOR_VALIDATION_RESULT, "1"}}));
}

// Accepted only when four of the flags hold; a declined code has no item
// check result of its own. Tags not listed are not read.
TEST_F(MarkingTasks, DeclinedUnlessFullyChecked) {
  offlineAccepts();
  // 15 without bit 2 is 11, which turns off imcStatusInfo alone. One missing flag of the four is
  // enough to decline.
  serverAnswers(15 & ~4u);
  EXPECT_EQ(
      runTask(L"{\"type\":\"validateMarks\",\"params\":[{\"imc\":\"a\"}]}"),
      L"0: [{\"driverError\":{\"code\":0},\"offlineValidation\":{\"fmCheck\":true,\"fmCheckErrorReason\":\"checked\","
      L"\"fmCheckResult\":true},\"onlineValidation\":{\"itemInfoCheckResult\":{\"ecrStandAloneFlag\":false,"
      L"\"imcCheckFlag\":true,\"imcCheckResult\":true,\"imcEstimatedStatusCorrect\":true,\"imcStatusInfo\":false}},"
      L"\"sentImcRequest\":true}]");
  EXPECT_EQ(registerOperations().back(), "declineMarkingCode");

  // A failed decline cancels the check.
  device.recorder.clear();
  // Clearing the recorder leaves the scripted replies in place, so the same code is checked again
  // and gets as far as the decline, which now fails.
  answers["declineMarkingCode"] = {failure(LIBPLIX_ERROR_INVALID_STATE)};
  const std::wstring answer = runTask(L"{\"type\":\"validateMarks\",\"params\":[{\"imc\":\"a\"}]}");
  EXPECT_NE(answer.find(L"\"error\":\"imcCheckWrongState\""), std::wstring::npos) << answer;
  EXPECT_EQ(registerOperations().back(), "cancelMarkingCodeValidation");
}

TEST_F(MarkingTasks, WaitEndsWithTheTimeoutOrAFailure) {
  offlineAccepts();
  // This one reply serves every query, so the code never becomes ready and only the timeout of
  // 1000 milliseconds can end the wait.
  answers["getMarkingCodeValidationStatus"] = {outputs({flag(LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY, false)})};
  // The storage's result was known before the wait began, so it is kept beside the timeout error.
  // There is no onlineValidation, as no server result came.
  EXPECT_EQ(
      runTask(L"{\"type\":\"validateMarks\",\"timeout\":1000,\"params\":[{\"imc\":\"a\"}]}"),
      L"0: [{\"driverError\":{\"code\":421,\"description\":\"Превышен таймаут ожидания ответа от сервера\","
      L"\"error\":\"responseTimeout\"},\"offlineValidation\":{\"fmCheck\":true,\"fmCheckErrorReason\":\"checked\","
      L"\"fmCheckResult\":true}}]");
  // A lower bound, because the number of queries depends on how many fit into the timeout; two are
  // enough to show that the status is polled.
  EXPECT_GE(count("getMarkingCodeValidationStatus"), 2u);
  EXPECT_EQ(registerOperations().back(), "cancelMarkingCodeValidation");
  // After a timeout the code is neither accepted nor declined; the cancel alone ends the check.
  EXPECT_EQ(count("acceptMarkingCode") + count("declineMarkingCode"), 0u);

  device.recorder.clear();
  answers["getMarkingCodeValidationStatus"] = {failure(LIBPLIX_ERROR_MARKING_CODE_VALIDATION_CANCELED)};
  const std::wstring answer = runTask(L"{\"type\":\"validateMarks\",\"params\":[{\"imc\":\"a\"}]}");
  EXPECT_NE(answer.find(L"\"error\":\"imcCheckBreak\""), std::wstring::npos) << answer;
  // The exact list holds a single status query: a failed query ends the wait at once and is not
  // retried until the timeout.
  EXPECT_EQ(registerOperations(), (Operations{"beginMarkingCodeValidation", "getMarkingCodeValidationStatus",
                                              "cancelMarkingCodeValidation"}));
}

// Without waiting the status is asked once more and the code accepted as is.
TEST_F(MarkingTasks, WithoutWaitingTheCodeIsAccepted) {
  offlineAccepts();
  // A word of 0 has none of the flags set and would lead to a decline if the task waited. Here it
  // must not matter, and the code is still accepted.
  serverAnswers(0);
  const std::wstring answer =
      runTask(L"{\"type\":\"validateMarks\",\"waitForResult\":false,\"params\":[{\"imc\":\"a\"}]}");
  // The online result is left out even though the scripted reply has one, but whether the request
  // was sent is still told.
  EXPECT_EQ(answer.find(L"onlineValidation"), std::wstring::npos) << answer;
  EXPECT_NE(answer.find(L"\"sentImcRequest\":true"), std::wstring::npos) << answer;
  EXPECT_EQ(registerOperations(), (Operations{"beginMarkingCodeValidation", "getMarkingCodeValidationStatus",
                                              "getMarkingCodeValidationStatus", "acceptMarkingCode"}));
  EXPECT_EQ(
      callsOf("beginMarkingCodeValidation")[0].inputValue(LIBPLIX_PARAM_MARKING_WAIT_FOR_VALIDATION_RESULT)->asBool(),
      false);
}

// Every code goes to the table without a request to the server; a code the
// register does not take is cancelled and the next one goes on.
TEST_F(MarkingTasks, AddMarksToBuffer) {
  offlineAccepts();
  serverAnswers(15);
  // Must follow serverAnswers, which sets the same entry. The first acceptance fails and the
  // second succeeds, so the two codes part at the last step and not at the begin.
  answers["acceptMarkingCode"] = {failure(LIBPLIX_ERROR_NO_MARKING_CODE_IN_TABLE),
                                  outputs({integer(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_RESULT, 15)})};
  const std::wstring answer = runTask(L"{\"type\":\"addMarksToBuffer\",\"params\":[{\"imc\":\"a\"},{\"imc\":\"b\"}]}");
  // Finds where the first code's object ends and the second's starts, so each half can be checked
  // by itself. The match begins at the closing brace, which is why the text expected for the
  // second half starts with one.
  const size_t second = answer.find(L"},{\"driverError\"");
  // Has to stop the test: substr throws when its start is past the end of the string, as it would
  // be with npos.
  ASSERT_NE(second, std::wstring::npos) << answer;
  EXPECT_NE(answer.substr(0, second).find(L"\"error\":\"noImcInTable\""), std::wstring::npos) << answer;
  // The item check comes with a successful acceptance, so the code whose acceptance failed has
  // none.
  EXPECT_EQ(answer.substr(0, second).find(L"itemInfoCheckResult"), std::wstring::npos) << answer;
  EXPECT_EQ(answer.substr(second), std::wstring(L"},{\"driverError\":{\"code\":0},") + kAllChecked +
                                       L",\"offlineValidation\":{\"fmCheck\":true,\"fmCheckErrorReason\":\"checked\","
                                       L"\"fmCheckResult\":true}}]");
  // The failed acceptance is followed by a cancel, which ends the first check before the second
  // code begins.
  EXPECT_EQ(registerOperations(),
            (Operations{"beginMarkingCodeValidation", "getMarkingCodeValidationStatus", "acceptMarkingCode",
                        "cancelMarkingCodeValidation", "beginMarkingCodeValidation", "getMarkingCodeValidationStatus",
                        "acceptMarkingCode"}));
  for (size_t n = 0; n < 2; ++n)
    EXPECT_EQ(inputsOf("beginMarkingCodeValidation", n), sets({{LIBPLIX_PARAM_MARKING_CODE, n ? "b" : "a"},
                                                               {LIBPLIX_PARAM_MARKING_WAIT_FOR_VALIDATION_RESULT, "0"},
                                                               {LIBPLIX_PARAM_MARKING_NOT_SEND_TO_SERVER, "1"}}));
}

TEST_F(MarkingTasks, PingIsm) {
  // With no time at all the status is never asked.
  EXPECT_EQ(runTask(L"{\"type\":\"pingIsm\",\"timeout\":0}"),
            L"0: {\"driverError\":{\"code\":421,\"description\":\"Превышен таймаут ожидания ответа от сервера\","
            L"\"error\":\"responseTimeout\"}}");
  EXPECT_EQ(registerOperations(), (Operations{"pingMarkingServer"}));

  device.recorder.clear();
  // Not ready, then ready: the task has to ask twice, and the time of 120 comes from the second
  // reply.
  answers["getMarkingServerStatus"] = {outputs({flag(LIBPLIX_PARAM_CHECK_MARKING_SERVER_READY, false)}),
                                       outputs({flag(LIBPLIX_PARAM_CHECK_MARKING_SERVER_READY, true),
                                                integer(LIBPLIX_PARAM_MARKING_SERVER_RESPONSE_TIME, 120)})};
  EXPECT_EQ(runTask(L"{\"type\":\"pingIsm\",\"timeout\":5000}"), L"0: {\"ready\":true,\"time\":120}");
  EXPECT_EQ(count("getMarkingServerStatus"), 2u);

  device.recorder.clear();
  // When the ping itself fails, the task still answers 0 and puts the error in driverError, with
  // no ready field at all.
  answers["pingMarkingServer"] = {failure(LIBPLIX_ERROR_OFD_EXCHANGE)};
  const std::wstring answer = runTask(L"{\"type\":\"pingIsm\"}");
  EXPECT_EQ(answer.substr(0, 3), L"0: ");
  EXPECT_NE(answer.find(L"\"error\":\"serverNoConnect\""), std::wstring::npos) << answer;
  EXPECT_EQ(answer.find(L"ready"), std::wstring::npos) << answer;
}

// The replies build up through this test, so the order of its blocks matters: a later step may
// rely on what an earlier one scripted.
TEST_F(MarkingTasks, SingleSteps) {
  // A result of 1 has bit 0 without bit 1: the storage made the check (fmCheck) but it did not
  // succeed (fmCheckResult), and the reason is given by name.
  answers["beginMarkingCodeValidation"] = {
      outputs({integer(LIBPLIX_PARAM_MARKING_CODE_VALIDATION_RESULT, 1),
               integer(LIBPLIX_PARAM_MARKING_CODE_OFFLINE_VALIDATION_ERROR, LIBPLIX_CER_NO_KEYS)})};
  EXPECT_EQ(runTask(L"{\"type\":\"beginMarkingCodeValidation\",\"params\":{\"imc\":\"a\",\"itemEstimatedStatus\":"
                    L"\"itemPieceSold\",\"imcModeProcessing\":0,\"waitForResult\":true,\"notSendToServer\":false}}"),
            L"0: {\"offlineValidation\":{\"fmCheck\":true,\"fmCheckErrorReason\":\"noKeys\",\"fmCheckResult\":false}}");
  // A flag that is given goes to the register even when false, so notSendToServer arrives as "0";
  // in the list tasks above, where it was not asked for, it is not among the inputs.
  EXPECT_EQ(inputsOf("beginMarkingCodeValidation"), sets({{LIBPLIX_PARAM_MARKING_CODE, "a"},
                                                          {LIBPLIX_PARAM_MARKING_CODE_STATUS, "1"},
                                                          {LIBPLIX_PARAM_MARKING_PROCESSING_MODE, "0"},
                                                          {LIBPLIX_PARAM_MARKING_WAIT_FOR_VALIDATION_RESULT, "1"},
                                                          {LIBPLIX_PARAM_MARKING_NOT_SEND_TO_SERVER, "0"}}));

  // The status task succeeds even when the driver refuses the query.
  answers["getMarkingCodeValidationStatus"] = {failure(LIBPLIX_ERROR_INVALID_STATE)};
  EXPECT_EQ(runTask(L"{\"type\":\"getMarkingCodeValidationStatus\"}"),
            L"0: {\"driverError\":{\"code\":" + std::to_wstring(LIBPLIX_ERROR_INVALID_STATE) +
                L",\"description\":\"Неверное состояние\","
                L"\"error\":\"imcCheckWrongState\"}}");
  // Until the check is ready, nothing but the ready flag is answered.
  answers["getMarkingCodeValidationStatus"] = {outputs({flag(LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY, false)})};
  EXPECT_EQ(runTask(L"{\"type\":\"getMarkingCodeValidationStatus\"}"), L"0: {\"ready\":false}");
  // Here the query succeeds and the failure is in its outputs. The error becomes driverError with
  // the register's own description, ready stays true, and no onlineValidation is given.
  answers["getMarkingCodeValidationStatus"] = {
      outputs({flag(LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY, true),
               integer(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR, LIBPLIX_ERROR_OFD_EXCHANGE),
               text(LIBPLIX_PARAM_MARKING_CODE_ONLINE_VALIDATION_ERROR_DESCRIPTION, L"нет связи"),
               flag(LIBPLIX_PARAM_IS_REQUEST_SENT, false)})};
  EXPECT_EQ(
      runTask(L"{\"type\":\"getMarkingCodeValidationStatus\"}"),
      L"0: {\"driverError\":{\"code\":" + std::to_wstring(LIBPLIX_ERROR_OFD_EXCHANGE) +
          L",\"description\":\"нет связи\",\"error\":\"serverNoConnect\"},\"ready\":true,\"sentImcRequest\":false}");
  // 31 is 15 with bit 4 added, the one behind ecrStandAloneFlag. The call also scripts the
  // acceptance checked further down.
  serverAnswers(31);
  const std::wstring ready = runTask(L"{\"type\":\"getMarkingCodeValidationStatus\"}");
  EXPECT_NE(ready.find(L"\"onlineValidation\":{\"itemInfoCheckResult\":{\"ecrStandAloneFlag\":true"),
            std::wstring::npos)
      << ready;

  // Uses the reply that serverAnswers(31) left for the acceptance, hence all five flags are true.
  EXPECT_EQ(runTask(L"{\"type\":\"acceptMarkingCode\"}"),
            L"0: {\"itemInfoCheckResult\":{\"ecrStandAloneFlag\":true,\"imcCheckFlag\":true,\"imcCheckResult\":true,"
            L"\"imcEstimatedStatusCorrect\":true,\"imcStatusInfo\":true}}");
  answers["checkMarkingCodeValidationsReady"] = {outputs({flag(LIBPLIX_PARAM_MARKING_CODE_VALIDATION_READY, true)})};
  EXPECT_EQ(runTask(L"{\"type\":\"checkMarkingCodeValidationsReady\"}"), L"0: {\"validationReady\":true}");
  for (const char* operation : {"acceptMarkingCode", "declineMarkingCode", "cancelMarkingCodeValidation",
                                "clearMarkingCodeValidationResult", "checkMarkingCodeValidationsReady"}) {
    const std::wstring task = L"{\"type\":\"" + Utils::Encodings::utf8_to_wstr(operation) + L"\"}";
    // Drops what the blocks above scripted, so the success below is tested with the register's
    // default reply.
    answers.erase(operation);
    // These two answer with an object on success, as checked above, so the empty result is
    // expected of the other three. The name is wrapped in a string to compare its characters and
    // not pointers.
    if (std::string(operation) != "acceptMarkingCode" && std::string(operation) != "checkMarkingCodeValidationsReady") {
      EXPECT_EQ(runTask(task), L"0: ") << operation;
    }
    answers[operation] = {failure(LIBPLIX_ERROR_MARK_NOT_CHECKED)};
    // Five characters cover the code, the colon and the space. Unlike in the list tasks, a
    // register error in these steps is the error of the task itself and not a driverError inside a
    // successful answer.
    EXPECT_EQ(runTask(task).substr(0, 5), L"420: ") << operation;
  }
}

TEST_F(MarkingTasks, WorkStateAndTimes) {
  // The reply is keyed by the kind of data queried, so this query and the one for the times can be
  // scripted apart. It carries outputs and an error together, and 77 is there as a checking type
  // that has no name.
  answers[fn(LIBPLIX_FNDT_MARKING_MODE_STATUS)] = {
      ScenarioAnswer{{integer(LIBPLIX_PARAM_MARKING_MODE_CHECKING_STATUS, LIBPLIX_MCS_MARK_STATE_ANSWER_B6),
                      integer(LIBPLIX_PARAM_MARK_CHECKING_COUNT, 4), integer(LIBPLIX_PARAM_MARK_SOLD_COUNT, 3),
                      flag(LIBPLIX_PARAM_NOTICE_IS_BEGIN, true),
                      integer(LIBPLIX_PARAM_NOTICE_FREE_MEMORY, LIBPLIX_NFM_FROM_80_TO_90_PERCENT),
                      integer(LIBPLIX_PARAM_NOTICE_COUNT, 2),
                      integer(LIBPLIX_PARAM_MARK_CHECKING_STATUS_IN_CASH, LIBPLIX_MCS_RESULT_IS_RECIEVED),
                      integer(LIBPLIX_PARAM_MARK_CHECKING_TYPE_IN_CASH, 77),
                      integer(LIBPLIX_PARAM_MARK_CHECKING_STAGE_IN_CASH, LIBPLIX_MCST_SENDING)},
                     LIBPLIX_ERROR_NOT_SUPPORTED,
                     L""}};
  // The outputs as they stand, though the query failed; a value without a name is empty.
  EXPECT_EQ(runTask(L"{\"type\":\"checkImcWorkState\"}"),
            L"0: {\"ecr\":{\"stage\":\"send\",\"status\":\"recievedResult\",\"type\":\"\"},\"fm\":{\"checkingCount\":4,"
            L"\"noticeFreeMemory\":\"80to90\",\"noticeIsBegin\":true,\"noticeUnsentCount\":2,\"soldImcCount\":3,"
            L"\"status\":\"receivedImcStatus\"}}");
  // The full time is an output of its own and is passed on like the other three.
  answers[fn(LIBPLIX_FNDT_CHECK_MARK_TIME)] = {outputs(
      {integer(LIBPLIX_PARAM_FN_CHECK_MARK_TIME, 10), integer(LIBPLIX_PARAM_SENDING_MARK_TIME, 20),
       integer(LIBPLIX_PARAM_MARKING_SERVER_EXCHANGE_TIME, 30), integer(LIBPLIX_PARAM_FULL_SENDING_MARK_TIME, 60)})};
  EXPECT_EQ(runTask(L"{\"type\":\"checkImcTime\"}"),
            L"0: {\"fmCheckTime\":10,\"fullTime\":60,\"sendingTime\":20,\"serverExchangeTime\":30}");
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
