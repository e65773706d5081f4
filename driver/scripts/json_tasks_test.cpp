#include "driver/scripts/json_tasks.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/frame/fake_script_context_test_util.h"
#include "driver/frame/json_task_hook.h"
#include "driver/scripts/json_task_test_support.h"

namespace Plix10::FiscalPrinter::Tasks::Testing {
namespace {

using Scripts::Testing::FakeEngineScope;

// Expected when the root is a bare number or string. A wrong element inside an array gets another
// text: [7] is told as a missing "type" field.
constexpr const wchar_t* kNotAnObject = L"JSON-задание должно иметь вид JSON-объекта";
// Used both bare and between brackets. It passes no parameters and the call yields no outputs, so
// its result text is "null".
constexpr const wchar_t* kBeep = L"{\"type\":\"methodCall\",\"methodName\":\"libplix_beep\"}";

// A null description with code 501 still gets a check of the text's start and length; with any
// other code only the return value, the code and the empty result list are checked.
struct Refusal {
  const wchar_t* json;
  int code;
  const wchar_t* description;  // whole text; null: only its frame is checked
};

// The cases share one handle, so each one also shows that the error of the case before it has been
// replaced.
TEST_F(JsonTaskTest, RefusedRequestsAndTheirTexts) {
  // Deeper than the guarded reader takes: refused, not a crash.
  const std::wstring deep = std::wstring(200, L'[') + std::wstring(200, L']');
  // The last case keeps a raw pointer into the nested-bracket string, which therefore has to
  // outlive this list and stay unchanged.
  const std::vector<Refusal> cases = {
      {L"5", 501, kNotAnObject},
      {L"\"text\"", 501, kNotAnObject},
      {L"{}", 501, L"Ошибка парсинга запроса (поле \"type\" отсутствует)"},
      {L"[7]", 501, L"Ошибка парсинга запроса (поле \"type\" отсутствует)"},
      {L"{\"type\":5}", 501, L"Ошибка парсинга запроса (поле \"type\" имеет неверный тип)"},
      {L"{\"type\":null}", 501, L"Ошибка парсинга запроса (поле \"type\" имеет неверный тип)"},
      {L"{\"type\":\"methodCall\",\"methodName\":\"libplix_beep \"}", 501,
       L"Ошибка парсинга запроса (некорректное значение поля \"methodName\" (libplix_beep ))"},
      {L"{\"type\":\"methodCall\",\"methodName\":\"LIBPLIX_BEEP\"}", 501,
       L"Ошибка парсинга запроса (некорректное значение поля \"methodName\" (LIBPLIX_BEEP))"},
      {L"{\"type\":\"methodCall\"}", 501, L"Ошибка парсинга запроса (некорректное значение поля \"methodName\" ())"},
      {L"{\"type\":\"methodCall\",\"methodName\":\"libplix_beep\",\"params\":{}}", 501,
       L"Ошибка парсинга запроса (поле \"params\" имеет неверный тип)"},
      {L"{\"type\":\"methodCall\",\"methodName\":\"libplix_beep\",\"params\":[{\"type\":0,\"value\":1}]}", 501,
       L"Ошибка парсинга запроса (поле \"params[0].id\" отсутствует)"},
      {L"{\"type\":\"methodCall\",\"methodName\":\"libplix_beep\",\"params\":[{\"id\":1,\"type\":0,\"value\":1},"
       L"{\"id\":2}]}",
       501, L"Ошибка парсинга запроса (поле \"params[1].type\" отсутствует)"},
      // A field of a parameter with the wrong JSON kind is the JSON library's
      // own failure, which the C interface tells as its internal error.
      {L"{\"type\":\"methodCall\",\"methodName\":\"libplix_beep\",\"params\":[{\"id\":\"1\",\"type\":0}]}", 6, nullptr},
      {L"{\"type\":\"getDeviceStatus\"}", 6, L"Не удалось инициализировать скриптовый движок"},
      {L"{\"type\":\"getDeviceStatus\",", 501, nullptr},
      {deep.c_str(), 501, nullptr},
  };
  for (const Refusal& refusal : cases) {
    // Adds the request text to a failure message, since the checks in the loop are the same for
    // all cases.
    SCOPED_TRACE(refusal.json);
    EXPECT_EQ(handle.process(refusal.json), -1);
    EXPECT_EQ(handle.errorCode(), refusal.code);
    if (refusal.description != nullptr) {
      EXPECT_EQ(handle.description(), refusal.description);
    } else if (refusal.code == 501) {
      const std::wstring text = handle.description();
      // Searching backwards from position 0 can only match at the start, so this is a "starts
      // with" test.
      EXPECT_EQ(text.rfind(L"Ошибка парсинга запроса (", 0), 0u) << text;
      // The compared text is the frame with nothing between the parentheses; being longer means
      // that some reason was given.
      EXPECT_GT(text.size(), std::wstring(L"Ошибка парсинга запроса ()").size()) << text;
    }
    EXPECT_TRUE(handle.results().empty());
  }
  // None of them reached the device: a refused task is never carried out.
  EXPECT_TRUE(operations().empty());
}

// A text longer than the driver takes is refused before it is read, by both
// operations, whatever it holds; one at the bound is read as usual.
TEST_F(JsonTaskTest, ATaskTextAboveTheBoundIsRefusedUnread) {
  // One bracket and kMaxJsonTaskTextLength spaces make the bound plus one, the length the expected
  // text names. If this text were parsed, the unclosed array would give a parse error instead.
  const std::wstring over = L"[" + std::wstring(kMaxJsonTaskTextLength, L' ');  // no JSON either
  const std::wstring expected = L"JSON-задание слишком велико (" + std::to_wstring(kMaxJsonTaskTextLength + 1) +
                                L" символов, допускается не более " + std::to_wstring(kMaxJsonTaskTextLength) + L")";
  EXPECT_EQ(handle.process(over), -1);
  EXPECT_EQ(handle.errorCode(), 501);
  // Code 501 also stands for parse errors, so only the whole text shows that the length was the
  // reason.
  EXPECT_EQ(handle.description(), expected);
  EXPECT_EQ(handle.validate(over), -1);
  EXPECT_EQ(handle.errorCode(), 501);
  EXPECT_EQ(handle.description(), expected);

  // The two brackets take two characters, so the bound minus two spaces gives exactly the bound.
  // The text is an empty array, which succeeds without results.
  const std::wstring atBound = L"[" + std::wstring(kMaxJsonTaskTextLength - 2, L' ') + L"]";
  EXPECT_EQ(handle.process(atBound), 0) << handle.description();
  EXPECT_TRUE(handle.results().empty());
}

// The C functions are called directly, because the handle's own process and validate helpers are
// given a text and here none may be set.
TEST_F(JsonTaskTest, MissingTaskTextIsError8WithTheParameterName) {
  EXPECT_EQ(libplix_process_json(handle.get()), -1);
  EXPECT_EQ(handle.errorCode(), 8);
  EXPECT_EQ(handle.description().rfind(L"Не найден обязательный параметр (", 0), 0u) << handle.description();
  EXPECT_EQ(libplix_validate_json(handle.get()), -1);
  EXPECT_EQ(handle.errorCode(), 8);
}

// Outputs are replaced by each request while the recorder keeps adding up: the empty array clears
// the earlier output, yet both beeps are still listed at the end.
TEST_F(JsonTaskTest, OneTaskAndAnArrayOfItGiveTheSameOutputs) {
  ASSERT_EQ(handle.process(kBeep), 0);
  const std::vector<std::wstring> single = handle.outputs();
  ASSERT_EQ(handle.process(std::wstring(L"[") + kBeep + L"]"), 0);
  EXPECT_EQ(handle.outputs(), single);
  // A method call without outputs still adds one result, the string "null", so the results can be
  // matched to the tasks by position.
  EXPECT_EQ(single, (std::vector<std::wstring>{L"65645=null"}));

  ASSERT_EQ(handle.process(L"[]"), 0);
  EXPECT_TRUE(handle.outputs().empty());
  EXPECT_EQ(operations(), (std::vector<std::string>{"beep", "beep"}));
}

// The cut task is stored first and must be overwritten by the text given to process; a recorded
// "cut" would mean that the older text was used.
TEST_F(JsonTaskTest, TheLastTaskTextCountsAndCommentsAreSkipped) {
  libplix_set_param_str(handle.get(), LIBPLIX_PARAM_JSON_DATA,
                        L"{\"type\":\"methodCall\",\"methodName\":\"libplix_cut\"}");
  EXPECT_EQ(handle.process(L"// a comment line\n[ /* the beep */ " + std::wstring(kBeep) + L"]"), 0);
  EXPECT_EQ(operations(), (std::vector<std::string>{"beep"}));
}

TEST_F(JsonTaskTest, EachTaskStartsWithAnEmptyInputList) {
  // A parameter set before the request is not seen by its tasks; nor are the
  // first task's parameters by the second.
  libplix_set_param_int(handle.get(), 65600, 9);
  // The first task carries parameter 65601 and the second none. With 65600 set on the handle
  // beforehand, a leak would show as two inputs in the first call or as a non-empty list in the
  // second.
  ASSERT_EQ(handle.process(L"[" + methodCall(L"libplix_beep", L"[{\"id\":65601,\"type\":0,\"value\":1}]") + L"," +
                           methodCall(L"libplix_cut") + L"]"),
            0);
  const std::vector<RecordedCall> calls = deviceCalls();
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_EQ(calls[0].input.size(), 1u);
  EXPECT_EQ(calls[0].input[0]->id(), 65601);
  EXPECT_TRUE(calls[1].input.empty());
}

// Three tasks are sent and the second fails with 45. The drawer must stay closed, while the failed
// call's own output is still reported.
TEST_F(JsonTaskTest, AFailingTaskLeavesItsResultBehindTheEarlierOnesAndStopsTheRest) {
  device.recorder.setScenario(Scenario::fromJson(R"({"answers": [
      {"operation": "cut", "error": 45, "description": "Нет бумаги",
       "outputs": [{"id": 65622, "type": 2, "value": true}]}]})"));
  ASSERT_EQ(handle.process(L"[" + methodCall(L"libplix_beep") + L"," + methodCall(L"libplix_cut") + L"," +
                           methodCall(L"libplix_open_drawer") + L"]"),
            -1);
  EXPECT_EQ(handle.errorCode(), 45);
  EXPECT_EQ(handle.description(), L"Нет бумаги");
  // The second entry exists because a method call builds its result before it raises the error.
  EXPECT_EQ(handle.results(),
            (std::vector<std::wstring>{L"null", L"{\"params\":[{\"id\":65622,\"type\":2,\"value\":true}]}"}));
  EXPECT_EQ(operations(), (std::vector<std::string>{"beep", "cut"}));
}

// Tasks are parsed one at a time, just before they run, so the beep has already been carried out
// when the unknown name is refused. Unlike a task that fails while running, the refused one leaves
// no result.
TEST_F(JsonTaskTest, ATaskRefusedWhileParsingAddsNothing) {
  ASSERT_EQ(handle.process(L"[" + methodCall(L"libplix_beep") + L"," + methodCall(L"libplix_no_such") + L"]"), -1);
  EXPECT_EQ(handle.errorCode(), 501);
  EXPECT_EQ(handle.results(), (std::vector<std::wstring>{L"null"}));
  EXPECT_EQ(operations(), (std::vector<std::string>{"beep"}));
}

// Each quote of the inner request is escaped twice, once for C++ and once for the JSON string that
// holds it.
TEST_F(JsonTaskTest, ANestedRequestReplacesTheOutputListBeforeTheOuterResult) {
  // The method call runs libplix_process_json on the same handle and thread;
  // what the outer task reads back is the nested request's result.
  const std::wstring inner = L"[{\\\"type\\\":\\\"methodCall\\\",\\\"methodName\\\":\\\"libplix_beep\\\"}]";
  ASSERT_EQ(
      handle.process(methodCall(L"libplix_process_json", L"[{\"id\":65645,\"type\":3,\"value\":\"" + inner + L"\"}]")),
      0)
      << handle.description();
  // The nested beep leaves the string "null" in parameter 65645. The outer call reads that as an
  // ordinary output, hence "null" in quotes inside params rather than a bare null result.
  EXPECT_EQ(handle.results(),
            (std::vector<std::wstring>{L"{\"params\":[{\"id\":65645,\"type\":3,\"value\":\"null\"}]}"}));
  // The recorder is read directly here to see the two processJson entries too, the outer one
  // before the nested one.
  EXPECT_EQ(device.recorder.operations(), (std::vector<std::string>{"processJson", "processJson", "beep"}));
  EXPECT_EQ(handle.live()->busyCount(), 0);
}

// The outer task builds its result first and then raises whatever error the nested request left on
// the handle, so code 3 arrives together with the nested "null".
TEST_F(JsonTaskTest, ANestedFailureIsTheOuterTasksError) {
  device.recorder.setScenario(Scenario::fromJson(R"({"answers": [{"operation": "beep", "error": 3}]})"));
  const std::wstring inner = L"{\\\"type\\\":\\\"methodCall\\\",\\\"methodName\\\":\\\"libplix_beep\\\"}";
  ASSERT_EQ(
      handle.process(methodCall(L"libplix_process_json", L"[{\"id\":65645,\"type\":3,\"value\":\"" + inner + L"\"}]")),
      -1);
  EXPECT_EQ(handle.errorCode(), 3);
  EXPECT_EQ(handle.results(),
            (std::vector<std::wstring>{L"{\"params\":[{\"id\":65645,\"type\":3,\"value\":\"null\"}]}"}));
  EXPECT_EQ(handle.live()->busyCount(), 0);
}

// A bare 5 passes here although processing refuses it with 501. The beep needs an engine here,
// although processing runs it without one.
TEST_F(JsonTaskTest, ValidateChecksEveryTaskByScriptAndCarriesNothingOut) {
  EXPECT_EQ(handle.validate(L"5"), 0);
  EXPECT_EQ(handle.validate(L"[]"), 0);
  EXPECT_EQ(handle.validate(kBeep), -1);
  EXPECT_EQ(handle.errorCode(), 6);
  EXPECT_EQ(handle.description(), L"Не удалось инициализировать скриптовый движок");
  // The type's kind is checked before an engine is asked for; otherwise this would end with error
  // 6 as well.
  EXPECT_EQ(handle.validate(L"[{\"type\":1}]"), -1);
  EXPECT_EQ(handle.description(), L"Ошибка парсинга запроса (поле \"type\" имеет неверный тип)");
  EXPECT_EQ(handle.validate(L"[{\"type\":"), -1);
  EXPECT_EQ(handle.errorCode(), 501);
  EXPECT_TRUE(operations().empty());
}

// Script tasks on a stand-in engine: what the layer does around the script.
class ScriptTaskTest : public JsonTaskTest {
 protected:
  // The test framework builds a new fixture for each test, so answers, calls and the context count
  // start afresh. As a member of the derived class, the scope ends before the base fixture is torn
  // down.
  FakeEngineScope engine;
};

// In an answer, the first flag shows up as output 65770 and the second as 65743.
TEST_F(ScriptTaskTest, ResultsAndTheirFlagsInTaskOrderOnOneContext) {
  engine.engine.answers[L"cashIn"] = {L"{\"sum\":1}", false, true};
  engine.engine.answers[L"custom"] = {L"{\"x\":\"я\"}", true, false};
  engine.engine.answers[L"plain"] = {L"{}", false, false};
  ASSERT_EQ(handle.process(L"[{\"type\":\"cashIn\"},{\"type\":\"custom\"}," + methodCall(L"libplix_beep") +
                           L",{\"type\":\"plain\",\"n\":\"ё\"}]"),
            0)
      << handle.description();
  // Each flag directly follows the result it belongs to, and a flag that is false adds no output.
  // The repeated 65645 entries must therefore be read in order, not looked up by id.
  EXPECT_EQ(handle.outputs(), (std::vector<std::wstring>{L"65645={\"sum\":1}", L"65743=1", L"65645={\"x\":\"я\"}",
                                                         L"65770=1", L"65645=null", L"65645={}"}));
  // Three script tasks share one context, and its settings are loaded once, ahead of the first
  // check.
  EXPECT_EQ(engine.engine.created, 1);
  // Each task is checked before it runs, with its whole text, Cyrillic kept.
  EXPECT_EQ(engine.engine.calls, (std::vector<std::wstring>{
                                     L"settings ",
                                     L"check cashIn {\"type\":\"cashIn\"}",
                                     L"run cashIn {\"type\":\"cashIn\"}",
                                     L"check custom {\"type\":\"custom\"}",
                                     L"run custom {\"type\":\"custom\"}",
                                     L"check plain {\"n\":\"ё\",\"type\":\"plain\"}",
                                     L"run plain {\"n\":\"ё\",\"type\":\"plain\"}",
                                 }));
}

TEST_F(ScriptTaskTest, AFailingScriptKeepsItsResultAndFlags) {
  engine.engine.answers[L"status"] = {L"{\"ok\":1}"};
  // The fourth value is the error of the run itself. The result and the 65743 flag are kept, and
  // the third task is not started.
  engine.engine.answers[L"sell"] = {L"{\"partial\":true}", false, true, 230};
  ASSERT_EQ(handle.process(L"[{\"type\":\"status\"},{\"type\":\"sell\"},{\"type\":\"status\"}]"), -1);
  EXPECT_EQ(handle.errorCode(), 230);
  EXPECT_EQ(handle.outputs(),
            (std::vector<std::wstring>{L"65645={\"ok\":1}", L"65645={\"partial\":true}", L"65743=1"}));
}

TEST_F(ScriptTaskTest, ACheckThatFailsEndsTheRequestWithoutRunningTheTask) {
  engine.engine.answers[L"status"] = {L"{\"ok\":1}"};
  // The fifth value is the error of the check. The run never happens, so the prepared "{}" must
  // not appear among the results.
  engine.engine.answers[L"sell"] = {L"{}", false, false, 0, 1001};
  ASSERT_EQ(handle.process(L"[{\"type\":\"status\"},{\"type\":\"sell\"}]"), -1);
  EXPECT_EQ(handle.errorCode(), 1001);
  EXPECT_EQ(handle.results(), (std::vector<std::wstring>{L"{\"ok\":1}"}));
  EXPECT_EQ(engine.engine.calls.back(), L"check sell {\"type\":\"sell\"}");
}

// No answer is prepared for this type. The text has the same form as for an unknown method name,
// but names the "type" field.
TEST_F(ScriptTaskTest, AnUnknownTypeIsTheInvalidValueOfType) {
  ASSERT_EQ(handle.process(L"{\"type\":\"noSuchTask\"}"), -1);
  EXPECT_EQ(handle.description(), L"Ошибка парсинга запроса (некорректное значение поля \"type\" (noSuchTask))");
}

TEST_F(ScriptTaskTest, ValidateUsesAContextPerTaskInStrictModeAlsoForMethodCalls) {
  engine.engine.answers[L"status"] = {L"{}"};
  ASSERT_EQ(handle.validate(L"[{\"type\":\"status\"},{\"type\":\"status\"}]"), 0);
  // Two tasks make two contexts, whereas processing shares one context among all tasks of a
  // request.
  EXPECT_EQ(engine.engine.created, 2);
  EXPECT_EQ(engine.engine.calls.back(), L"check strict status {\"type\":\"status\"}");
  EXPECT_TRUE(handle.outputs().empty());

  // With an engine present the method call goes to the script check, which does not know that
  // type. Without an engine the same text ends with error 6.
  ASSERT_EQ(handle.validate(kBeep), -1);
  EXPECT_EQ(handle.description(), L"Ошибка парсинга запроса (некорректное значение поля \"type\" (methodCall))");
  EXPECT_TRUE(operations().empty());
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks::Testing
