/*
 * Runs script contexts end to end against the fixture's scripts folder and compares what a caller
 * gets: result text, output flags, log lines and driver errors. A test writes script files or
 * uploads texts, makes a context, and calls it. The fixture's exec() turns a Utils::Exception into
 * "error <code>: <text>", so successes and failures fit one table of strings. Some state outlives
 * a context and is shared by the whole process: uploaded library modules, the native set by
 * setTestNative() and the bytecode cache switch. Tests therefore restore the last two and use
 * module names of their own.
 */
#include "driver/scripts/script_context_impl.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/platform/fake_host_platform.h"
#include "driver/scripts/bytecode_cache.h"
#include "driver/scripts/script_engine_test_support.h"
#include "driver/utils/exception.h"

namespace Plix10::Scripts {
namespace {

namespace fs = std::filesystem;
using Testing::ScriptContextTest;
using Testing::ScriptsFolder;

// Pins how the value a driver script returns becomes the caller's text. exec() starts the text as
// "kept", so a case that wants "kept" shows that the call left it alone.
TEST_F(ScriptContextTest, DriverScriptResultsConvertByKind) {
  struct Case {
    const wchar_t* code;
    const wchar_t* params;
    const wchar_t* want;
  };
  // A string comes out bare, while objects and arrays come out as JSON. A Result is unwrapped:
  // with error 0 its third argument is converted like a plain value, and with another code it
  // becomes a driver error of that code and text. Params must hold an object or an array: "5" is
  // valid JSON yet gets the same 250 as the broken "{". Empty params count as {}.
  const Case kCases[] = {
      {L"return 1.5;", L"", L"1.5"},
      {L"return 42;", L"", L"42"},
      {L"return 'строка';", L"", L"строка"},
      {L"return true;", L"", L"true"},
      {L"return null;", L"", L"null"},
      {L"var x = 1;", L"", L"kept"},  // undefined leaves the caller's text
      {L"return {a: 1, b: undefined};", L"", L"{\"a\":1}"},
      {L"return [1, 'x'];", L"", L"[1,\"x\"]"},
      {L"return __scriptParams;", L"[1,2]", L"[1,2]"},
      {L"return __scriptParams;", L"", L"{}"},
      {L"return __scriptParams.a;", L"{\"a\": \"b\"}", L"b"},
      {L"return new Result(0, '', {r: 2});", L"", L"{\"r\":2}"},
      {L"return new Result(0, '');", L"", L"kept"},
      {L"return new Result(1001, 'своя ошибка', 5);", L"", L"error 1001: своя ошибка"},
      {L"return __scriptParams;", L"5", L"error 250: "},
      {L"return __scriptParams;", L"{", L"error 250: "},
  };
  // This form of exec() makes a new context for the case, so globals such as x do not reach the
  // next one.
  for (const auto& c : kCases) EXPECT_EQ(exec(c.code, c.params), c.want) << c.code << L" / " << c.params;
}

// A text that does not parse and a script that throws are told apart by the prefix:
// "разбора/выполнения" for the first, "выполнения" for the second.
TEST_F(ScriptContextTest, DriverScriptFailuresAreError503WithTheEngineText) {
  const std::wstring syntax = exec(L"return (;");
  // rfind() from position 0 can match only at the start, so this is a prefix test; the engine's
  // own wording after it stays free to differ.
  EXPECT_EQ(syntax.rfind(L"error 503: Ошибка разбора/выполнения скрипта: SyntaxError", 0), 0u) << syntax;
  const std::wstring thrown = exec(L"throw new Error('сбой');");
  EXPECT_EQ(thrown.rfind(L"error 503: Ошибка выполнения скрипта: Error: сбой", 0), 0u) << thrown;
  // Duktape ends the stack trace lines for places in its own C source with "internal"; such lines
  // must not reach the driver's error text.
  EXPECT_EQ(thrown.find(L"internal\n"), std::wstring::npos) << thrown;
}

// The driver's reader accepts texts the engine's parser refuses. Decoding one
// used to happen outside any protected call and ended in the fatal handler;
// now it is an ordinary 503 and the context goes on working.
TEST_F(ScriptContextTest, TaskTextTheEngineCannotDecodeIsAnOrdinaryError) {
  // Both calls go to this one context, because the point is that it survives the first.
  auto context = make();
  context->uploadJsonScript(L"t", "function execute(task) { return new Result(0, '', task.a); }");
  std::wstring result;
  bool user = false;
  bool shift = false;
  try {
    context->callJsonScript(L"t", L"{\"a\": 1 /* note */}", result, user, shift);
    ADD_FAILURE() << "no error";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 503);
    EXPECT_EQ(e.description().rfind(L"Ошибка JS-движка: SyntaxError", 0), 0u) << e.description();
  }
  // Had the first failure gone to the fatal handler, this call would repeat its 503 instead of
  // returning 7, as FatalEngineErrorEndsOnlyTheOperation shows.
  context->callJsonScript(L"t", L"{\"a\": 7}", result, user, shift);
  EXPECT_EQ(result, L"7");
}

// What execute() may return and what the caller then gets.
TEST_F(ScriptContextTest, TaskScriptContract) {
  struct Case {
    const char* script;
    const wchar_t* want;  // result text, or "error <code>: <text>"
    bool shift;
  };
  // Only a Result is accepted: the plain {error: 0} is refused although it has the right field.
  // The fourth argument of Result carries shiftAutoOpened, which comes back through the shift
  // flag. The self-referring result has no JSON form, so it ends in a 503 of its own instead of a
  // result text.
  const Case kCases[] = {
      {"function execute(t) { return new Result(0, '', {a: 1}); }", L"{\"a\":1}", false},
      {"function execute(t) { return new Result(0, ''); }", L"", false},
      {"function execute(t) { return new Result(0, '', 1, {shiftAutoOpened: true}); }", L"1", true},
      {"function execute(t) { return {error: 0}; }",
       L"error 503: Ошибка выполнения метода \"execute()\" скрипта: результат должен быть объектом \"Result\"", false},
      {"function execute(t) { return new Result(501, 'плохое поле'); }", L"error 501: плохое поле", false},
      {"var x = 1;", L"error 503: Функция \"execute()\" не найдена", false},
      {"function execute(t) { throw new TypeError('нет'); }",
       L"error 503: Ошибка выполнения метода \"execute()\" скрипта: TypeError: нет", false},
      {"function execute(t) { var r = new Result(0, ''); r.result = {}; r.result.self = r.result; return r; }",
       L"error 503: Ошибка выполнения метода \"execute()\" скрипта: не удалось разобрать результат", false},
      {"function execute( {", L"error 503: Ошибка разбора/выполнения скрипта: SyntaxError", false},
  };
  for (const auto& c : kCases) {
    // A context keeps its globals, so on a shared one the script "var x = 1;" could still find an
    // execute() defined by an earlier case.
    auto context = make();
    context->uploadJsonScript(L"t", c.script);
    std::wstring result = L"before";
    // Starts as the opposite of what is expected. The flag must become false even where the script
    // fails, so it has to be written before the script's outcome is known.
    bool user = true;
    bool shift = false;
    std::wstring got;
    try {
      context->callJsonScript(L"t", L"{}", result, user, shift);
      got = result;
    } catch (const Utils::Exception& e) {
      got = L"error " + std::to_wstring(e.code()) + L": " + e.description();
    }
    // Compares only as many characters as the case gives, since an engine error goes on with
    // details such as a stack trace.
    EXPECT_EQ(got.substr(0, std::wcslen(c.want)), c.want) << c.script;
    EXPECT_EQ(shift, c.shift) << c.script;
    EXPECT_FALSE(user) << c.script;
  }
}

// Strictness decides one thing: whether a script without validateTask() passes or fails. Once the
// function exists, its verdict counts either way.
TEST_F(ScriptContextTest, ValidationStrictAndNot) {
  auto context = make();
  context->uploadJsonScript(L"plain", "function execute(t) { return new Result(0, ''); }");
  context->uploadJsonScript(
      L"checked", "function validateTask(t) { return t.ok ? new Result(0, '') : new Result(501, 'нет ok'); }");
  EXPECT_NO_THROW(context->callJsonScriptValidate(L"plain", L"{}", false));
  try {
    // The missing function is error 504 here, while a missing execute() is 503, so callers can
    // tell the two apart.
    context->callJsonScriptValidate(L"plain", L"{}", true);
    ADD_FAILURE();
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 504);
    EXPECT_EQ(e.description(), L"Функция \"validateTask()\" не найдена");
  }
  EXPECT_NO_THROW(context->callJsonScriptValidate(L"checked", L"{\"ok\": true}", true));
  try {
    // Not strict, yet the 501 returned by the script still comes through.
    context->callJsonScriptValidate(L"checked", L"{}", false);
    ADD_FAILURE();
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 501);
    EXPECT_EQ(e.description(), L"нет ok");
  }
}

// For a task type the uploaded text wins over the file json_<type>.js, and userScript is true only
// when the file was used.
TEST_F(ScriptContextTest, TaskScriptLookupOrder) {
  folder.write("json_t.js", "function execute(t) { return new Result(0, '', 'file'); }");
  LogTest::LogCapture log;
  std::wstring result;
  bool user = false;
  bool shift = false;
  {
    auto context = make();
    context->callJsonScript(L"t", L"{}", result, user, shift);
    // The quotes belong to the result: a task script's string is returned as JSON, unlike a driver
    // script's, which comes out bare.
    EXPECT_EQ(result, L"\"file\"");
    EXPECT_TRUE(user);
    EXPECT_TRUE(log.contains(L"Используется пользовательский скрипт: \"" + folder.wide() + L"/json_t.js\""));
  }
  {
    auto context = make();
    // The file is still in the folder, so this shows that the upload takes precedence.
    context->uploadJsonScript(L"t", "function execute(t) { return new Result(0, '', 'upload'); }");
    context->callJsonScript(L"t", L"{}", result, user, shift);
    EXPECT_EQ(result, L"\"upload\"");
    EXPECT_FALSE(user);
    EXPECT_TRUE(log.contains(L"Используется загруженный скрипт: \"t\""));
  }
  // A type that would leave the folder never names a file.
  folder.write("sub/json_x.js", "function execute(t) { return new Result(0, '', 'escaped'); }");
  // The first four hold "..", a slash, a backslash or a control character, which isSafeScriptKey()
  // refuses. "unknown" is a well-formed type with no script behind it. The caller gets the same
  // error for the five of them, naming the field "type" and the value given.
  for (const wchar_t* type : {L"../t", L"sub/x", L"sub\\x", L"t\n", L"unknown"}) {
    auto context = make();
    try {
      context->callJsonScript(type, L"{}", result, user, shift);
      ADD_FAILURE() << type;
    } catch (const Utils::InvalidJsonValueException& e) {
      EXPECT_EQ(e.path(), L"type");
      EXPECT_EQ(e.value(), type);
    }
  }
  EXPECT_TRUE(log.contains(L"Скрипт с id \"unknown\" не найден"));
}

// The same order for scripts run by id, whose files are named exec_<id>.js. An id with no usable
// script is error 234 here, not the invalid field error of task types.
TEST_F(ScriptContextTest, ExecutableScriptLookupOrder) {
  folder.write("exec_e.js", "return 'файл';");
  folder.write("sub/exec_e.js", "return 'escaped';");
  auto context = make();
  std::wstring result;
  context->execScriptByID(L"e", L"", result);
  EXPECT_EQ(result, L"файл");
  // Uploaded after the file has already run on this context, so the text has to be chosen anew at
  // the next call.
  context->uploadExecutableScript(L"e", L"return 'upload';");
  context->execScriptByID(L"e", L"", result);
  EXPECT_EQ(result, L"upload");
  for (const wchar_t* id : {L"missing", L"sub/e", L"../e", L"sub\\e"}) {
    try {
      context->execScriptByID(id, L"", result);
      ADD_FAILURE() << id;
    } catch (const Utils::Exception& e) {
      EXPECT_EQ(e.code(), 234) << id;
    }
  }
}

TEST_F(ScriptContextTest, ModulesResolveLoadOnceAndNameThemselves) {
  // counter is assigned without var and so is global; it counts how often the module's body runs.
  // './b' is resolved against the requiring module's own folder and becomes lib/b.
  folder.write("lib/a.js",
               "counter = (typeof counter === 'number' ? counter : 0) + 1;\n"
               "exports.b = require('./b').value;");
  folder.write("lib/b.js", "exports.value = 'b'");  // no final line feed
  folder.write("bad.js", "exports.f = function () { throw new Error('in module'); };");
  LogTest::LogCapture log;
  auto context = make();
  // "b" + "b" + 1 gives "bb1". If the second require ran the body again, the counter would make it
  // "bb2".
  EXPECT_EQ(exec(*context, L"return require('lib/a').b + require('lib/a').b + counter;"), L"bb1");
  EXPECT_EQ(log.count(L"Запрос на подключение внешней библиотеки [lib/a]"), 1);
  EXPECT_EQ(log.count(L"Запрос на подключение внешней библиотеки [lib/b]"), 1);
  // A later script on the same context takes the module from the cache.
  EXPECT_EQ(exec(*context, L"return require('lib/a').b + counter;"), L"b1");
  // Loaded modules are kept under the resolved id, not under the './b' that was written in the
  // script.
  EXPECT_EQ(exec(*context, L"return typeof Duktape.modLoaded['lib/b'];"), L"object");
  // A module that is not found gives empty exports and a log line, not an error, so the script
  // goes on.
  EXPECT_EQ(exec(*context, L"return Object.keys(require('nothing')).length;"), L"0");
  EXPECT_TRUE(log.contains(L"Не удалось загрузить модуль [nothing]"));
  // Nothing has asked for plix10_none yet, so the first operand is false and the exec() on the
  // right makes the request. The log line checked next comes from that request.
  EXPECT_TRUE(log.contains(L"Не удалось загрузить модуль [plix10_none]") ||
              exec(*context, L"require('plix10_none'); return 1;") == L"1");
  EXPECT_TRUE(log.contains(L"Запрос на подключение встроенной библиотеки [plix10_none]"));
  // An id must resolve to a name within the folder. "../x" climbs out at once; "lib/../../x" goes
  // down one level and up two, ending above the root; "a//b" has an empty part and "./" names
  // nothing. The refusal is a TypeError thrown inside the script.
  for (const wchar_t* id : {L"../x", L"a//b", L"./", L"lib/../../x"}) {
    const std::wstring got = exec(*context, std::wstring(L"require('") + id + L"');");
    EXPECT_EQ(got.rfind(L"error 503: Ошибка выполнения скрипта: TypeError: cannot resolve module id", 0), 0u)
        << id << L" " << got;
  }
  const std::wstring trace = exec(*context, L"require('bad').f();");
  EXPECT_NE(trace.find(L"Error: in module"), std::wstring::npos) << trace;
  EXPECT_NE(trace.find(L"bad:1"), std::wstring::npos) << trace;
}

// Uploaded modules live in a store shared by the process and stay there until it ends, so these
// names must not be used by other tests that expect a file.
TEST_F(ScriptContextTest, UploadedModulesWinAndAreSharedByEveryContext) {
  folder.write("shared_m.js", "exports.from = 'file';");
  auto first = make();
  EXPECT_EQ(exec(*first, L"return require('shared_m').from;"), L"file");
  // An empty text counts as no upload: uploadedLibraryModule() reports it as absent, and the
  // lookup goes on to the file.
  first->uploadLibraryScript(L"shared_empty", "");
  first->uploadLibraryScript(L"shared_m", "exports.from = 'upload';");
  // A new context is needed here, since the first one has shared_m loaded and would answer from
  // its module cache.
  auto second = make();
  EXPECT_EQ(exec(*second, L"return require('shared_m').from;"), L"upload");
  folder.write("shared_empty.js", "exports.from = 'file';");
  EXPECT_EQ(exec(*second, L"return require('shared_empty').from;"), L"file");
}

// Without a ScriptsPath setting the platform's scripts folder is used, never
// the host process's working folder.
TEST_F(ScriptContextTest, AnEmptyScriptsPathTakesThePlatformFolder) {
  folder.write("exec_p.js", "return 'platform';");
  Utils::Testing::FakeHostPlatformScope host;
  host.fake->folders[Utils::HostFolder::Scripts] = fs::path(folder.wide()).string();
  // Made directly, because the fixture's make() passes its own folder as the scripts path.
  auto context = ScriptContext::make(nullptr, L"", Context::None);
  ASSERT_NE(context, nullptr);
  std::wstring result;
  context->execScriptByID(L"p", L"", result);
  EXPECT_EQ(result, L"platform");
}

// Covers the settings script from a missing file through the conversion of values both ways to a
// script with only one of the two functions.
TEST_F(ScriptContextTest, SettingsScriptReadsAndWrites) {
  // settings.js is not written yet, so the first read has no script to use and ends in 234.
  auto missing = make(Context::WithoutDeviceSettings);
  try {
    missing->readSetting(1);
    ADD_FAILURE();
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 234);
    EXPECT_EQ(e.description(), L"Скрипт не найден");
  }
  // readSetting() returns a different kind of value for each id. writeSetting() appends "id=text;"
  // to w.txt, so one file shows in order what the script received.
  folder.write("settings.js",
               "function readSetting(id) {\n"
               "  switch (id) {\n"
               "    case 1: return new Uint8Array([1, 2, 3]);\n"
               "    case 2: return new Result(0, '', 5);\n"
               "    case 3: return new Result(170, 'своя');\n"
               "    case 4: return undefined;\n"
               "    case 5: return 'текст';\n"
               "    case 6: return {a: [1]};\n"
               "    case 7: return Duktape.Pointer('x');\n"
               "    default: throw new Error('нет ' + id);\n"
               "  }\n"
               "}\n"
               "function writeSetting(id, value) {\n"
               "  if (id === 9) return new Result(171, 'запрет');\n"
               "  var text = value instanceof Date ? value.toISOString() : (typeof value === 'object' ? "
               "Array.prototype.join.call(value, ',') : String(value));\n"
               "  var f = FileOpen('" +
                   fs::path(folder.wide()).string() +
                   "/w.txt', 'a');\n"
                   "  FileWrite(f, id + '=' + text + ';');\n"
                   "  FileClose(f);\n"
                   "}");
  auto context = make(Context::WithoutDeviceSettings);
  EXPECT_EQ(context->readSetting(1)["__type"].asString(), "buffer");
  // Bytes travel in JSON as an object marked "buffer" with base64 text: 1, 2, 3 gives "AQID".
  EXPECT_EQ(context->readSetting(1)["__array"].asString(), "AQID");
  EXPECT_EQ(context->readSetting(2).asInt(), 5);
  // undefined becomes a JSON null and is not an error.
  EXPECT_TRUE(context->readSetting(4).isNull());
  EXPECT_EQ(context->readSetting(5).asString(), "текст");
  EXPECT_EQ(context->readSetting(6)["a"][0].asInt(), 1);
  // Puts code and text of a driver error on one line, or "no error" when the call returns
  // normally.
  const auto failure = [&](auto call) {
    try {
      call();
      return std::wstring(L"no error");
    } catch (const Utils::Exception& e) {
      return std::to_wstring(e.code()) + L" " + e.description();
    }
  };
  EXPECT_EQ(failure([&] { context->readSetting(3); }), L"170 своя");
  // An engine pointer has no JSON form, so the read fails instead of returning a made-up value.
  EXPECT_EQ(failure([&] { context->readSetting(7); }), L"503 Неизвестный тип настройки");
  EXPECT_EQ(failure([&] {
              context->readSetting(8);
            }).rfind(L"503 Ошибка выполнения метода \"readSetting()\" скрипта: Error: нет 8", 0),
            0u);
  // Null is refused on writing, although reading may return it.
  EXPECT_EQ(failure([&] { context->writeSetting(1, Json::Value()); }), L"503 Неизвестный тип настройки");
  EXPECT_EQ(failure([&] { context->writeSetting(9, Json::Value(1)); }), L"171 запрет");
  Json::Value bytes(Json::arrayValue);
  // An array reaches the script as bytes, so each element keeps its low eight bits: 300 - 256 =
  // 44, seen below as "1=44,1".
  bytes.append(300);
  bytes.append(1);
  context->writeSetting(1, bytes);
  context->writeSetting(2, Json::Value(true));
  context->writeSetting(3, Json::Value("строка"));
  // Seconds since the epoch arrive as a Date, which the script tells from a number by instanceof;
  // 0 is 1970-01-01T00:00:00.000Z.
  context->writeSettingDateTime(4, 0);
  std::ifstream written(fs::path(folder.wide()) / "w.txt");
  std::string text;
  std::getline(written, text);
  EXPECT_EQ(text, "1=44,1;2=true;3=строка;4=1970-01-01T00:00:00.000Z;");

  // ScriptsFolder builds its path from the process id, so this one has the same path as the
  // fixture's folder and empties it. Whatever needs settings.js or w.txt must come before this
  // line.
  ScriptsFolder other;
  auto readOnly = ScriptContext::make(nullptr, other.wide(), Context::WithoutDeviceSettings);
  // With the folder empty, this text is the only source of a settings script. It lacks
  // writeSetting(), which matters only when a write is attempted.
  readOnly->setSettingsScript("function readSetting(id) { return id; }");
  EXPECT_EQ(readOnly->readSetting(4).asInt(), 4);
  EXPECT_EQ(failure([&] { readOnly->writeSetting(1, Json::Value(1)); }), L"503 Не найден метод \"writeSetting()\"");
}

// The cached loader behaves as the one compiled from its text.
TEST_F(ScriptContextTest, ModuleLoaderFromCacheAndFromText) {
  folder.write("cached_m.js", "exports.v = 'm';");
  // The switch belongs to the process, so the old state is put back at the end for the tests that
  // follow.
  const bool before = bytecodeCacheEnabled();
  // The first pass compiles the loader from its text. Two passes with the cache on follow, so that
  // the last can take code stored by the one before.
  for (bool cached : {false, true, true}) {
    setBytecodeCacheEnabled(cached);
    // A new context per call makes the loader be set up again in every pass. "mobject" is the
    // export 'm' followed by the type of the cached module entry.
    EXPECT_EQ(exec(L"return require('cached_m').v + typeof Duktape.modLoaded['cached_m'];"), L"mobject") << cached;
    EXPECT_EQ(exec(L"require('../x');").rfind(L"error 503: Ошибка выполнения скрипта: TypeError", 0), 0u) << cached;
  }
  setBytecodeCacheEnabled(before);
}

TEST_F(ScriptContextTest, EveryCallHasAFreshHeap) {
  auto first = make();
  // Assigned without var, leftOver becomes a global and outlives the script that set it.
  EXPECT_EQ(exec(*first, L"leftOver = 1; return typeof leftOver;"), L"number");
  EXPECT_EQ(exec(*first, L"return typeof leftOver;"), L"number");  // one context shares its globals
  auto second = make();
  EXPECT_EQ(exec(*second, L"return typeof leftOver;"), L"undefined");
}

// A handle keeps its context from one request to the next and renews it in
// between: the renewed context is what a new one would be.
TEST_F(ScriptContextTest, ARenewedContextKeepsNothingOfTheEarlierScripts) {
  // n is private to the module, so its value tells whether the module's body has run again.
  folder.write("counter_m.js", "var n = 0; exports.next = function () { return ++n; };");
  auto context = make();
  context->uploadJsonScript(L"renewed", "function execute(task) { return Plix.ok(); }");
  context->uploadExecutableScript(L"renewed", L"return 'uploaded';");
  // Leaves damage at several depths: a new global, additions to built-in objects of the engine,
  // and a function of Plix overwritten with null.
  EXPECT_EQ(exec(*context,
                 L"leftOver = 1; Array.prototype.extra = 2; JSON.extra = 3; Plix.ok = null;"
                 L" return require('counter_m').next();"),
            L"1");
  // Within one request the context shares its globals and module states.
  EXPECT_EQ(exec(*context, L"return typeof leftOver + require('counter_m').next();"), L"number2");

  ASSERT_TRUE(context->renew(folder.wide(), Context::None));
  EXPECT_EQ(exec(*context, L"return [typeof leftOver, typeof [].extra, typeof JSON.extra, typeof Plix.ok].join();"),
            L"undefined,undefined,undefined,function");
  // 1 and not 3: the module was loaded anew, with its own n at zero.
  EXPECT_EQ(exec(*context, L"return require('counter_m').next();"), L"1");
  EXPECT_EQ(exec(*context, L"return typeof Duktape.modLoaded['counter_m'] + typeof require;"), L"objectfunction");
  // The uploads went with the rest; the handle loads its own again.
  std::wstring result;
  bool userScript = false;
  bool shiftOpened = false;
  EXPECT_THROW(context->execScriptByID(L"renewed", L"", result), Utils::Exception);
  EXPECT_ANY_THROW(context->callJsonScript(L"renewed", L"{}", result, userScript, shiftOpened));

  // The flags given to renew() decide, not those the context was made with. Going to
  // WithoutDeviceSettings and back shows that the functions are both taken away and restored.
  ASSERT_TRUE(context->renew(folder.wide(), Context::WithoutDeviceSettings));
  EXPECT_EQ(exec(*context, L"return typeof Plix.readDeviceSetting + typeof Plix.writeDeviceSetting;"),
            L"undefinedundefined");
  ASSERT_TRUE(context->renew(folder.wide(), Context::None));
  EXPECT_EQ(exec(*context, L"return typeof Plix.readDeviceSetting;"), L"function");
  // Another scripts folder needs a new context.
  EXPECT_FALSE(context->renew(folder.wide() + L"/other", Context::None));
}

// A task that once needed a large heap leaves its memory in the heap's pool;
// the handle lets such a context go instead of keeping it.
TEST_F(ScriptContextTest, AContextWhoseHeapGrewLargeIsDroppedRatherThanRenewed) {
  // The size limit is checked through the pool's reserved bytes, which say nothing useful where
  // the engine heap does not use the pool.
  if (!Utils::EnginePool::kServesEngineHeaps) GTEST_SKIP() << "the heap takes plain malloc here";
  auto context = make();
  ASSERT_TRUE(context->renew(folder.wide(), Context::None));
  // make() returns the frame's Context, which has no heap(); the object behind it is a
  // ScriptContext.
  auto* script = static_cast<ScriptContext*>(context.get());
  EXPECT_LT(script->heap().reservedBytes(), ScriptContext::kLargestKeptHeap);
  // The limit is 16 MiB, or 16777216 bytes, about 42 for each of 400000 elements. An object with
  // two properties and a string of its own takes more than that.
  EXPECT_EQ(exec(*context,
                 L"var kept = []; for (var i = 0; i < 400000; ++i) kept.push({n: i, t: 'x' + i});"
                 L" return kept.length;"),
            L"400000");
  EXPECT_GT(script->heap().reservedBytes(), ScriptContext::kLargestKeptHeap);
  // The array was local to the finished script, but what counts is the memory reserved for the
  // heap, not what is still in use.
  EXPECT_FALSE(context->renew(folder.wide(), Context::None));
}

// A namespace variable, because the native is passed as a plain function pointer and its lambda
// cannot capture anything.
int finalizedObjects = 0;

// What a request hung on the prototype its Plix inherits from must not stay
// alive past the renewal, where its finalizers would run during a later
// request.
TEST_F(ScriptContextTest, RenewalCollectsWhatARequestHungOnThePrototypeOfPlix) {
  ScriptContext::setTestNative("countFinalized", [](duk_context*) -> duk_ret_t {
    ++finalizedObjects;
    return 0;
  });
  finalizedObjects = 0;
  auto context = make();
  // A handle renews a new context before its first request: the heap's own
  // first environment lives as long as the heap.
  ASSERT_TRUE(context->renew(folder.wide(), Context::None));
  // keeper holds its finalizer and the finalizer's scope holds keeper, a cycle that reference
  // counting alone does not free. Hanging it on the prototype also keeps it reachable after the
  // script returns, so the count is still 0 below.
  EXPECT_EQ(exec(*context,
                 L"var keeper = {}; Duktape.fin(keeper, function () { countFinalized(); });"
                 L" Object.getPrototypeOf(Plix).keeper = keeper;"
                 L" return Object.getPrototypeOf(Plix) === Object.prototype;"),
            L"true");
  EXPECT_EQ(finalizedObjects, 0);
  ASSERT_TRUE(context->renew(folder.wide(), Context::None));
  // Exactly one, and already when renew() returns: no later script had to run to trigger it.
  EXPECT_EQ(finalizedObjects, 1);
  EXPECT_EQ(exec(*context,
                 L"return typeof Plix.keeper + (Object.getPrototypeOf(Plix) ==="
                 L" Object.prototype);"),
            L"undefinedtrue");
  // Contexts made by later tests must not get this global.
  ScriptContext::setTestNative(nullptr, nullptr);
}

// An engine failure that reaches the fatal handler ends the operation with
// 503 and the engine's message; the heap is abandoned, the process lives and
// the next context works.
TEST_F(ScriptContextTest, FatalEngineErrorEndsOnlyTheOperation) {
  ScriptContext::setTestNative("forceFatal", [](duk_context* context) -> duk_ret_t {
    // duk_fatal() does not come back; the return after it only satisfies the lambda's signature.
    duk_fatal(context, "forced fatal");
    return 0;
  });
  auto context = make();
  // The context above already has the native. Clearing it now keeps it out of the later one,
  // whatever happens in between.
  ScriptContext::setTestNative(nullptr, nullptr);
  context->uploadJsonScript(L"t", "function execute(t) { forceFatal(); return new Result(0, ''); }");
  std::wstring result;
  bool user = false;
  bool shift = false;
  try {
    context->callJsonScript(L"t", L"{}", result, user, shift);
    ADD_FAILURE() << "no error";
  } catch (const Utils::Exception& e) {
    EXPECT_EQ(e.code(), 503);
    EXPECT_EQ(e.description(), L"Ошибка JS-движка: forced fatal");
  }
  // The dead heap is never entered again; the context still answers.
  EXPECT_EQ(exec(*context, L"return 1;"), L"error 503: Ошибка JS-движка: forced fatal");
  // Destroyed before the next context is made, so the test also covers tearing down a context
  // whose heap is dead.
  context.reset();
  EXPECT_EQ(exec(L"return typeof forceFatal;"), L"undefined");
}

}  // namespace
}  // namespace Plix10::Scripts
