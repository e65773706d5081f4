// The driver-script operations through the C interface, with the real engine
// bound: uploads, runs by code and by id, nested runs and the path from a
// script to the reflection call.
#include <vector>

#include <bson/bson.h>
#include <gtest/gtest.h>

#include "driver/capi/libplix10.h"
#include "driver/scripts/json_task_test_support.h"
#include "driver/scripts/script_context_impl.h"
#include "driver/utils/base64.h"

namespace Plix10::Scripts {
namespace {

using FiscalPrinter::Tasks::Testing::OpenHandle;
using FiscalPrinter::Testing::RecordingDeviceScope;

class DriverScriptOperations : public ::testing::Test {
 protected:
  DriverScriptOperations() : previous_(setContextFactory(&ScriptContext::make)) {}
  ~DriverScriptOperations() override { setContextFactory(previous_); }

  libplix_handle h() const { return handle.get(); }
  int upload(int type, const wchar_t* name, const wchar_t* code) {
    if (type >= 0) libplix_set_param_int(h(), LIBPLIX_PARAM_SCRIPT_TYPE, static_cast<unsigned>(type));
    if (name) libplix_set_param_str(h(), LIBPLIX_PARAM_SCRIPT_NAME, name);
    if (code) libplix_set_param_str(h(), LIBPLIX_PARAM_SCRIPT_CODE, code);
    return libplix_upload_driver_script(h());
  }
  int exec(const wchar_t* code, const wchar_t* params = nullptr) {
    libplix_set_param_str(h(), LIBPLIX_PARAM_SCRIPT_CODE, code);
    if (params) libplix_set_param_str(h(), LIBPLIX_PARAM_SCRIPT_PARAMS, params);
    return libplix_exec_driver_script(h());
  }
  int execById(const wchar_t* id, const wchar_t* params = nullptr) {
    libplix_set_param_str(h(), LIBPLIX_PARAM_SCRIPT_NAME, id);
    if (params) libplix_set_param_str(h(), LIBPLIX_PARAM_SCRIPT_PARAMS, params);
    return libplix_exec_driver_script_by_id(h());
  }
  std::wstring result() const {
    const Utils::Property* value = handle.live()->getOutputProperty(LIBPLIX_PARAM_SCRIPT_RESULT);
    return value ? value->asString() : L"<none>";
  }

  RecordingDeviceScope device;
  OpenHandle handle;

 private:
  ContextFactory previous_;
};

TEST_F(DriverScriptOperations, UploadChecksInOrder) {
  struct Case {
    int type;
    const wchar_t* name;
    const wchar_t* code;
    int want;
    const wchar_t* names;  // the parameter a missing-parameter error names
  };
  const Case kCases[] = {
      {-1, nullptr, nullptr, 8, L"65775"},
      {-1, L"n", L"c", 8, L"65775"},
      {0, L"n", nullptr, 8, L"65773"},
      {5, nullptr, L"c", 8, L"65762"},
      {5, L"n", L"c", 233, nullptr},
      {2, nullptr, L"return 1;", 0, nullptr},
      {3, L"lib", L"exports.x = 1;", 0, nullptr},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(upload(c.type, c.name, c.code), c.want == 0 ? 0 : -1) << c.type;
    EXPECT_EQ(handle.errorCode(), c.want) << c.type;
    if (c.want == 233) {
      EXPECT_EQ(handle.description(), L"Неподдерживаемый тип скрипта");
    }
  }
  EXPECT_EQ(handle.live()->settingsScript(), "return 1;");
}

TEST_F(DriverScriptOperations, RunsByCodeAndByIdLeaveTheirLists) {
  ASSERT_EQ(upload(3, L"ops_lib", L"exports.twice = function (x) { return x * 2; };"), 0);
  ASSERT_EQ(upload(0, L"by_id", L"Plix.getRemoteServerInfo(); return require('ops_lib').twice(__scriptParams.v);"), 0);

  // By code: the inner outputs are dropped, only the result is left.
  ASSERT_EQ(exec(L"Plix.getRemoteServerInfo(); return require('ops_lib').twice(__scriptParams.v);", L"{\"v\": 4}"), 0);
  EXPECT_EQ(result(), L"8");
  EXPECT_EQ(handle.live()->outputProperties().size(), 1u);

  // By id: the last inner call's outputs stay beside the result.
  ASSERT_EQ(execById(L"by_id", L"{\"v\": 5}"), 0);
  EXPECT_EQ(result(), L"10");
  const Utils::Property* os = handle.live()->getOutputProperty(LIBPLIX_PARAM_RPC_SERVER_OS);
  ASSERT_NE(os, nullptr);
  EXPECT_EQ(os->asString(), L"linux");

  // A failing script: -1 with the script's error and the result present.
  EXPECT_EQ(exec(L"return new Result(1500, 'своя');"), -1);
  EXPECT_EQ(handle.errorCode(), 1500);
  EXPECT_EQ(handle.description(), L"своя");
  EXPECT_EQ(result(), L"");
  EXPECT_EQ(execById(L"no_such_script"), -1);
  EXPECT_EQ(handle.errorCode(), 234);
  EXPECT_EQ(result(), L"");
}

// The caller's inputs (its own and its user parameters) belong to the run
// it asked for: the script's first driver call sees only what the script
// set itself.
TEST_F(DriverScriptOperations, AScriptsDriverCallsDoNotSeeTheCallersParameters) {
  libplix_set_param_str(h(), LIBPLIX_PARAM_TEXT, L"от вызывающего");
  libplix_set_user_param_int(h(), 1008, 7);
  device.recorder.clear();
  ASSERT_EQ(exec(L"Plix.printText();"
                 L"Plix.setParam(Plix.LIBPLIX_PARAM_TEXT, 'своё');"
                 L"Plix.printText();"
                 L"return 1;"),
            0)
      << handle.description();
  std::vector<FiscalPrinter::Testing::RecordedCall> prints;
  for (const auto& call : device.recorder.calls())
    if (call.operation == "printText") prints.push_back(call);
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_TRUE(prints[0].input.empty());
  EXPECT_TRUE(prints[0].user.empty());
  ASSERT_EQ(prints[1].input.size(), 1u);
  EXPECT_EQ(prints[1].input[0]->asString(), L"своё");
  EXPECT_TRUE(prints[1].user.empty());
}

// A JSON task whose script calls the driver back inside the request.
TEST_F(DriverScriptOperations, JsonTaskScriptCallsTheDriverBack) {
  ASSERT_EQ(upload(1, L"engine_t",
                   L"function execute(task) {"
                   L"  if (Plix.getRemoteServerInfo() < 0) return Plix.error();"
                   L"  return Plix.ok({os: Plix.getParamString(Plix.LIBPLIX_PARAM_RPC_SERVER_OS), n: task.n});"
                   L"}"),
            0);
  ASSERT_EQ(handle.process(L"{\"type\": \"engine_t\", \"n\": 3}"), 0) << handle.description();
  const Utils::Property* data = handle.live()->getOutputProperty(LIBPLIX_PARAM_JSON_DATA);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data->asString().find(L"{\"n\":3,\"os\":\"linux\"}"), std::wstring::npos) << data->asString();
  EXPECT_EQ(handle.process(L"{\"type\": \"no_such_type\"}"), -1);
}

// A script reaches the reflection call on its own handle: the reflected
// method runs there and its answer comes back as bytes.
TEST_F(DriverScriptOperations, ScriptReachesTheReflectionCall) {
  bson_t document;
  bson_init(&document);
  BSON_APPEND_UTF8(&document, "m", "libplix_get_remote_server_info");
  BSON_APPEND_BOOL(&document, "w", false);
  const std::string request = base64_encode(bson_get_data(&document), document.len);
  bson_destroy(&document);
  const std::wstring params = L"{\"request\": \"" + std::wstring(request.begin(), request.end()) + L"\"}";
  ASSERT_EQ(exec(L"Plix.setParam(Plix.LIBPLIX_PARAM_METHOD_DATA, Duktape.dec('base64', __scriptParams.request));"
                 L"var r = Plix.reflectionCall();"
                 L"var answer = Plix.getParamByteArray(Plix.LIBPLIX_PARAM_METHOD_RESULT);"
                 L"var text = ''; for (var i = 0; i < answer.length; i++) text += String.fromCharCode(answer[i]);"
                 L"return [r, Plix.errorCode(), answer.length > 0, text.indexOf('linux') >= 0];",
                 params.c_str()),
            0)
      << handle.description();
  EXPECT_EQ(result(), L"[0,0,true,true]");
}

// A reflection request (base64 of its document) that runs `method` with one
// text input parameter.
std::wstring reflectionRequest(const char* method, int id, const char* text) {
  bson_t document;
  bson_init(&document);
  BSON_APPEND_UTF8(&document, "m", method);
  BSON_APPEND_BOOL(&document, "w", false);
  bson_t list;
  bson_t element;
  BSON_APPEND_ARRAY_BEGIN(&document, "p", &list);
  BSON_APPEND_DOCUMENT_BEGIN(&list, "0", &element);
  BSON_APPEND_INT32(&element, "t", Utils::Property::TypeString);
  BSON_APPEND_INT32(&element, "n", id);
  BSON_APPEND_UTF8(&element, "v", text);
  bson_append_document_end(&list, &element);
  bson_append_array_end(&document, &list);
  const std::string request = base64_encode(bson_get_data(&document), document.len);
  bson_destroy(&document);
  return std::wstring(request.begin(), request.end());
}

// What a script runs to call the driver again through the reflection call;
// it answers whether the inner call succeeded and whether its answer holds
// `mark`.
std::wstring nestedCall(const wchar_t* mark) {
  return std::wstring(
             L"Plix.setParam(Plix.LIBPLIX_PARAM_USER_PASSWORD, 'outer');"
             L"Plix.setParam(Plix.LIBPLIX_PARAM_METHOD_DATA, Duktape.dec('base64', __request));"
             L"var r = Plix.reflectionCall();"
             L"var answer = Plix.getParamByteArray(Plix.LIBPLIX_PARAM_METHOD_RESULT);"
             L"var text = new TextDecoder().decode(answer);"
             L"var nested = [r, Plix.errorCode(), text.indexOf('") +
         mark + L"') >= 0];";
}

// Scripts re-enter the driver on their own handle and thread: a driver
// script that runs a driver script, and a JSON task that runs a JSON request.
// Each outer operation leaves its lists as if it had run alone.
TEST_F(DriverScriptOperations, NestedRunsLeaveTheOuterListsAsIfRunAlone) {
  const std::wstring innerScript =
      reflectionRequest("libplix_exec_driver_script", LIBPLIX_PARAM_SCRIPT_CODE,
                        "Plix.getRemoteServerInfo(); return 'внутренний ' + __scriptParams.x;");
  const std::wstring outer = L"var __request = __scriptParams.request;" + nestedCall(L"внутренний") +
                             L"return nested.concat([Plix.isParamAvailable(Plix.LIBPLIX_PARAM_RPC_SERVER_OS)]);";
  ASSERT_EQ(exec(outer.c_str(), (L"{\"request\": \"" + innerScript + L"\"}").c_str()), 0) << handle.description();
  // The inner script ran (its result came back in the answer) and its
  // outputs did not leak past the reflection call.
  EXPECT_EQ(result(), L"[0,0,true,false]");
  EXPECT_EQ(handle.live()->outputProperties().size(), 1u);
  EXPECT_EQ(handle.live()->inputProperties().size(), 0u);

  // By id: what the last inner call left (the reflected method's outputs and
  // the reflection answer) stays before the outer result.
  ASSERT_EQ(
      upload(0, L"nested_by_id",
             (L"var __request = __scriptParams.request;" + nestedCall(L"внутренний") + L"return nested;").c_str()),
      0);
  ASSERT_EQ(execById(L"nested_by_id", (L"{\"request\": \"" + innerScript + L"\"}").c_str()), 0) << handle.description();
  std::vector<int> ids;
  std::wstring last;
  for (const Utils::Property* value : handle.live()->outputProperties()) {
    ids.push_back(value->id());
    if (value->id() == LIBPLIX_PARAM_SCRIPT_RESULT) last = value->asString();
  }
  EXPECT_EQ(ids,
            (std::vector<int>{LIBPLIX_PARAM_SCRIPT_RESULT, LIBPLIX_PARAM_METHOD_RESULT, LIBPLIX_PARAM_SCRIPT_RESULT}));
  EXPECT_EQ(result(), L"внутренний undefined");  // the inner run's result comes first
  EXPECT_EQ(last, L"[0,0,true]");

  // A JSON task whose script runs another JSON request on the same handle:
  // the outer request's output list holds only its own result.
  ASSERT_EQ(upload(1, L"inner_t", L"function execute(task) { return Plix.ok({inner: 'вложенный'}); }"), 0);
  const std::wstring innerJson =
      reflectionRequest("libplix_process_json", LIBPLIX_PARAM_JSON_DATA, "{\"type\": \"inner_t\"}");
  ASSERT_EQ(upload(1, L"outer_t",
                   (L"function execute(task) { var __request = task.request;" + nestedCall(L"вложенный") +
                    L"return Plix.ok({nested: nested}); }")
                       .c_str()),
            0);
  ASSERT_EQ(handle.process((L"{\"type\": \"outer_t\", \"request\": \"" + innerJson + L"\"}").c_str()), 0)
      << handle.description();
  const Utils::Properties& outputs = handle.live()->outputProperties();
  ASSERT_EQ(outputs.size(), 1u);
  const Utils::Property* data = handle.live()->getOutputProperty(LIBPLIX_PARAM_JSON_DATA);
  ASSERT_NE(data, nullptr);
  EXPECT_NE(data->asString().find(L"\"nested\":[0,0,true]"), std::wstring::npos) << data->asString();
}

// An engine failure that reaches the fatal handler ends only the operation
// that met it, with 503 and the engine's message: the handle serves the next
// request and the process lives.
TEST_F(DriverScriptOperations, FatalEngineErrorEndsOnlyTheOperationOnTheHandle) {
  ScriptContext::setTestNative("forceFatal", [](duk_context* context) -> duk_ret_t {
    duk_fatal(context, "forced fatal");
    return 0;
  });
  ASSERT_EQ(upload(1, L"fatal_t", L"function execute(task) { forceFatal(); return new Result(0, ''); }"), 0);
  ASSERT_EQ(upload(1, L"fine_t", L"function execute(task) { return new Result(0, '', 'живой'); }"), 0);

  EXPECT_EQ(handle.process(L"[{\"type\": \"fine_t\"}, {\"type\": \"fatal_t\"}, {\"type\": \"fine_t\"}]"), -1);
  EXPECT_EQ(handle.errorCode(), 503);
  EXPECT_EQ(handle.description(), L"Ошибка JS-движка: forced fatal");
  EXPECT_EQ(exec(L"forceFatal(); return 1;"), -1);
  EXPECT_EQ(handle.errorCode(), 503);
  EXPECT_EQ(handle.description(), L"Ошибка JS-движка: forced fatal");
  EXPECT_EQ(result(), L"");

  ScriptContext::setTestNative(nullptr, nullptr);
  ASSERT_EQ(handle.process(L"{\"type\": \"fine_t\"}"), 0) << handle.description();
  ASSERT_EQ(exec(L"return 'дальше';"), 0) << handle.description();
  EXPECT_EQ(result(), L"дальше");
}

TEST_F(DriverScriptOperations, RemoteServerInfoIsLinuxEvenWhenClosed) {
  libplix_handle closed = nullptr;
  ASSERT_EQ(libplix_create(&closed), 0);
  EXPECT_EQ(libplix_get_remote_server_info(closed), 0);
  wchar_t os[16] = {};
  libplix_get_param_str(closed, LIBPLIX_PARAM_RPC_SERVER_OS, os, 16);
  EXPECT_STREQ(os, L"linux");
  libplix_destroy(&closed);
}

// The handle keeps its script context between JSON requests; what one
// request's scripts left (globals, a module's state) is gone for the next,
// while the tasks of one request share them. Uploads made in between count.
TEST_F(DriverScriptOperations, ARequestSeesNothingOfTheHandlesEarlierRequests) {
  ASSERT_EQ(upload(LIBPLIX_SCRIPT_LIBRARY, L"leaky_m", L"var n = 0; exports.next = function () { return ++n; };"), 0);
  ASSERT_EQ(upload(LIBPLIX_SCRIPT_JSON, L"leaky",
                   L"var counter = require('leaky_m');"
                   L"function execute(task) { var seen = typeof leftOver; leftOver = 1;"
                   L" return Plix.ok({seen: seen, n: counter.next()}); }"),
            0);
  const std::wstring first = L"{\"n\":1,\"seen\":\"undefined\"}";
  for (int request = 0; request < 3; ++request) {
    ASSERT_EQ(handle.process(L"{\"type\":\"leaky\"}"), 0) << handle.description();
    EXPECT_EQ(handle.results(), std::vector<std::wstring>{first}) << request;
  }
  ASSERT_EQ(handle.process(L"[{\"type\":\"leaky\"},{\"type\":\"leaky\"}]"), 0) << handle.description();
  EXPECT_EQ(handle.results(), (std::vector<std::wstring>{first, L"{\"n\":2,\"seen\":\"number\"}"}));
  ASSERT_EQ(upload(LIBPLIX_SCRIPT_JSON, L"leaky", L"function execute(task) { return Plix.ok(typeof leftOver); }"), 0);
  ASSERT_EQ(handle.process(L"{\"type\":\"leaky\"}"), 0) << handle.description();
  EXPECT_EQ(handle.results(), std::vector<std::wstring>{L"\"undefined\""});

  // A task writes on everything it can reach from Plix and its natives, and
  // reports what it found before writing; the constants are Plix's own and
  // refuse every change.
  ASSERT_EQ(upload(LIBPLIX_SCRIPT_JSON, L"prober",
                   L"var counter = require('leaky_m');"
                   L"function attempt(f) { try { f(); return 'ok'; } catch (e) { return e.name; } }"
                   L"function execute(task) {"
                   L" var ok = Plix.ok;"
                   L" var seen = [typeof counter.extra, counter.next(), typeof Plix.extra, typeof Plix.beep.extra,"
                   L"  typeof Plix.viaPrototype, typeof ({}).viaPrototype, typeof Plix.ok,"
                   L"  Plix.LIBPLIX_ERROR_DRIVER_SCRIPT_ERROR, Object.getPrototypeOf(Plix) === Object.prototype,"
                   L"  Plix.hasOwnProperty('beep'), Plix.hasOwnProperty('LIBPLIX_ERROR_DRIVER_SCRIPT_ERROR'),"
                   L"  Object.getOwnPropertyNames(Plix).length > 1000, typeof require('plix10_utils').extra,"
                   L"  typeof require('plix10_utils').TAX_TYPES.extra].join();"
                   L" counter.extra = 1; Plix.extra = 1; Plix.ok = null;"
                   L" require('plix10_utils').extra = 1; require('plix10_utils').TAX_TYPES.extra = 1;"
                   L" Object.getPrototypeOf(Plix.beep).extra = 1;"
                   L" Object.getPrototypeOf(Plix).viaPrototype = 1;"
                   L" var tried = ["
                   L"  attempt(function () { 'use strict'; Plix.LIBPLIX_ERROR_DRIVER_SCRIPT_ERROR = 1; }),"
                   L"  attempt(function () { 'use strict'; delete Plix.LIBPLIX_ERROR_DRIVER_SCRIPT_ERROR; }),"
                   L"  attempt(function () {"
                   L"   Object.defineProperty(Plix, 'LIBPLIX_ERROR_DRIVER_SCRIPT_ERROR', {value: 1}); })].join();"
                   L" return ok.call(Plix, seen + '/' + tried); }"),
            0);
  const std::wstring probed =
      L"\"undefined,1,undefined,undefined,undefined,undefined,function,503,true,true,true,true,undefined,undefined/"
      L"TypeError,TypeError,TypeError\"";
  for (int request = 0; request < 3; ++request) {
    ASSERT_EQ(handle.process(L"{\"type\":\"prober\"}"), 0) << handle.description();
    EXPECT_EQ(handle.results(), std::vector<std::wstring>{probed}) << request;
  }
}

}  // namespace
}  // namespace Plix10::Scripts
