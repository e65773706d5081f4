/*
 * Runs JSON tasks, driver scripts and settings scripts in one Duktape heap and turns what they
 * return into text, JSON values or exceptions. A call picks the script source, evaluates it so
 * that its functions become globals, calls one of them by name, copies the outcome and only then
 * drops it from the engine's stack. Work on the engine goes through the heap's run function in
 * small bodies that handle plain values; C++ strings, JSON values and exceptions are made between
 * those bodies. The uploaded scripts and the global environment are shared by successive calls and
 * last until the context is renewed, while the folder path stays fixed for the life of the heap.
 */
#include "driver/scripts/script_context_impl.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include <json/reader.h>

#include "driver/frame/log_categories.h"
#include "driver/logging/logger.h"
#include "driver/params/json_utils.h"
#include "driver/platform/os_files.h"
#include "driver/scripts/builtin_catalogue.h"
#include "driver/scripts/bytecode_cache.h"
#include "driver/scripts/engine_calls.h"
#include "driver/scripts/module_loader.h"
#include "driver/scripts/plix_object.h"
#include "driver/scripts/result_object.h"
#include "driver/scripts/script_sources.h"
#include "driver/scripts/utility_globals.h"
#include "driver/utils/base64.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"
#include "driver/utils/hex_text.h"
#include "driver/utils/number.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Scripts {

namespace {

constexpr const char* kScriptContextLogCategory = FiscalPrinter::LogCategories::FiscalPrinter;
constexpr const char* kDriverScriptName = "plix10_test_script";

// Shared by the whole process and read whenever globals are set up, so a change reaches only
// contexts made or renewed afterwards. The name is kept as a pointer, not copied, and must outlive
// those set-ups.
std::atomic<const char*> testNativeName{nullptr};
std::atomic<duk_c_function> testNative{nullptr};

std::string utf8(const std::wstring& text) { return Utils::Encodings::wstr_to_utf8(text); }
std::wstring wide(const std::string& text) { return Utils::Encodings::to_wchar(text, Utils::Encodings::Utf8); }
// Takes a null pointer as empty text, since duk_get_string() gives null for a value that is not a
// string.
std::wstring wideOf(const char* text) { return wide(text ? std::string(text) : std::string()); }

// `format` needs exactly one %ls. The engine's message is passed as its argument and not joined to
// it, so a percent sign in the message is not read as a conversion.
[[noreturn]] void throwScriptError(const wchar_t* format, const std::wstring& text) {
  throw Utils::Exception(503, Utils::StringUtils::format(format, text.c_str()));
}

// Carries the arguments of setUpGlobals through the single void pointer that duk_safe_call()
// offers. It owns nothing.
struct SetUp {
  void* handle;
  const char* folder;
  bool withoutDeviceSettings;
};

// Runs under duk_safe_call(): an error in one step skips the rest and makes the whole set-up fail.
// It returns no value but the caller asks for one, so the stack gains undefined on success or the
// error on failure, and a single pop clears either.
duk_ret_t setUpGlobals(duk_context* context, void* data) {
  const auto* setUp = static_cast<const SetUp*>(data);
  installModuleLoader(context, setUp->folder);
  createResultObject(context);
  createPlixObject(context, setUp->handle, !setUp->withoutDeviceSettings);
  createUtils(context);
  createFileRoutine(context);
  const char* name = testNativeName.load();
  duk_c_function native = testNative.load();
  if (name && native) {
    duk_push_c_function(context, native, 0);
    duk_put_global_string(context, name);
  }
  return 0;
}

// A built-in program: compiled as the engine's own evaluation compiles a
// text (same flags, same file name), once per process when the cache is on.
struct BuiltInProgram {
  // The source to compile on a cache miss; a hit ignores it. It need not equal `builtIn`, since
  // driver scripts are wrapped in a function first, but one `builtIn` must come with the same text
  // each time.
  const std::string* text;
  const char* builtIn;
};

// Ends with the program's function on the stack top on both paths: taken from the cache, or
// compiled and then put there. Errors of compiling and of running both leave through the caller's
// protected call.
duk_ret_t evaluateBuiltIn(duk_context* context, void* data) {
  const auto* program = static_cast<const BuiltInProgram*>(data);
  BuiltInKey key;
  builtInKey(key, 'p', program->builtIn);
  if (!pushCachedFunction(context, key)) {
    duk_push_lstring(context, program->text->data(), program->text->size());
    // duk_compile() takes the file name from the top and the source from below it, and replaces
    // both by the function. The name shows in stack traces.
    duk_push_string(context, "eval");
    duk_compile(context, DUK_COMPILE_EVAL);
    cacheFunction(context, key);
  }
  // Running the program is what defines its functions as globals; the compiled function alone
  // defines nothing.
  duk_call(context, 0);
  return 1;
}

duk_ret_t decodeJson(duk_context* context, void* data) {
  const auto& text = *static_cast<const std::string*>(data);
  duk_push_lstring(context, text.data(), text.size());
  duk_json_decode(context, -1);
  return 1;
}

// Calls the function on the stack top with the JSON text decoded by the
// engine; the returned value, or the error and its text, is left on the
// stack. A text the driver's reader took may still be refused by the
// engine's parser: it is decoded inside a protected call, so that is an
// ordinary error. Engine code only.
bool callWithJson(duk_context* context, const std::string& json, bool& decoded, bool& called, const char*& text) {
  // On success the decoded value lies above the function, ready to be its one argument. On failure
  // the error lies there instead and the function stays below it, so the caller then has two
  // values to drop.
  decoded = duk_safe_call(context, decodeJson, const_cast<std::string*>(&json), 0, 1) == DUK_EXEC_SUCCESS;
  if (!decoded) {
    text = duk_safe_to_string(context, -1);
    return false;
  }
  // Takes the function and its argument off and leaves one value, the result or the error,
  // whichever way the call ends.
  called = duk_pcall(context, 1) == DUK_EXEC_SUCCESS;
  if (!called) text = duk_safe_to_stacktrace(context, -1);
  return called;
}

// Replaces the value on the top by its JSON text when it is a Result (or,
// with `anyObject`, any object); by undefined otherwise.
struct Encoding {
  bool anyObject = false;
  // Set before the encoding starts, so it is right even when turning the object into JSON throws.
  bool isResult = false;
};

// Called with one argument and one result: whatever is on top at the return replaces the original
// value, so the stack keeps its depth.
duk_ret_t encodeResult(duk_context* context, void* data) {
  auto& encoding = *static_cast<Encoding*>(data);
  duk_get_global_string(context, "Result");
  // `Result` has just been pushed, which moves the value to -2. The object test comes first, so
  // plain values skip duk_instanceof(), which throws when a script has replaced `Result` by
  // something that cannot be called. The protected call around this catches that.
  encoding.isResult = duk_is_object(context, -2) && duk_instanceof(context, -2, -1);
  duk_pop(context);
  if (!encoding.isResult && !(encoding.anyObject && duk_is_object(context, -1))) {
    duk_push_undefined(context);
    return 1;
  }
  duk_dup(context, -1);
  duk_json_encode(context, -1);
  return 1;
}

// A value a script returned, read as plain values while it is on the stack
// top; an object is replaced there by its JSON text (see encodeResult).
struct ReturnedValue {
  // `kind` tells which of the fields below were filled. `text` and `bytes` point into engine
  // memory and hold only while the value stays on the stack.
  enum class Kind { Undefined, Null, Boolean, Number, String, Bytes, Object, Other } kind = Kind::Undefined;
  Encoding encoding;
  bool encodedOk = false;
  const char* text = nullptr;
  duk_size_t size = 0;
  double number = 0;
  bool boolean = false;
  const void* bytes = nullptr;

  // Engine code. `anyBuffer`: buffer objects and typed arrays are bytes too,
  // not only plain buffers.
  void read(duk_context* context, bool anyBuffer) {
    // Must come before the object test, because buffer objects are objects too. With `anyBuffer`
    // off, a typed array falls through to that branch and becomes JSON text.
    if (anyBuffer ? duk_is_buffer_data(context, -1) : duk_is_buffer(context, -1)) {
      kind = Kind::Bytes;
      bytes = duk_get_buffer_data(context, -1, &size);
    } else if (duk_is_undefined(context, -1)) {
      kind = Kind::Undefined;
    } else if (duk_is_null(context, -1)) {
      kind = Kind::Null;
    } else if (duk_is_boolean(context, -1)) {
      kind = Kind::Boolean;
      boolean = duk_get_boolean(context, -1) != 0;
    } else if (duk_is_number(context, -1)) {
      kind = Kind::Number;
      number = duk_get_number(context, -1);
    } else if (duk_is_string(context, -1)) {
      kind = Kind::String;
      text = duk_get_lstring(context, -1, &size);
    } else if (duk_is_object(context, -1)) {
      kind = Kind::Object;
      encoding.anyObject = true;
      // Encoding can throw, for example on a cyclic object, hence the protected call. The object
      // is exchanged for its text or for the error, so the caller still drops one value.
      encodedOk = duk_safe_call(context, encodeResult, &encoding, 1, 1) == DUK_EXEC_SUCCESS;
      // A function counts as an object but has no JSON form: the encoder gives undefined, `text`
      // becomes null and parseJson refuses it.
      if (encodedOk) text = duk_get_string(context, -1);
    } else {
      kind = Kind::Other;
    }
  }
  // For the String kind: `size` lets zero characters inside the text survive. It is not set for an
  // object, whose JSON is read through `text`.
  std::string string() const { return std::string(text ? text : "", size); }
};

// Reads up to the terminating zero and refuses a null pointer, so callers can pass on what
// duk_get_string() gave. The parser's messages are dropped; each caller words its own error.
bool parseJson(const char* text, Json::Value& parsed) {
  if (!text) return false;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const size_t size = std::char_traits<char>::length(text);
  return reader->parse(text, text + size, &parsed, &errors);
}

// A Result whose error is not 0 is the script's own failure: its code and
// description pass through unchanged.
void throwIfScriptFailed(const Json::Value& result) {
  // A missing `error` counts as 0, thus as success. With {"error": 15, "errorDescription": "x"}
  // the exception carries code 15 and the text "x".
  const int error = result.get("error", 0).asInt();
  if (error != 0) throw Utils::Exception(error, Utils::JsonUtils::parseString(result, L"errorDescription"));
}

void logInfo(const wchar_t* format, const std::wstring& text) {
  if (!Logger::instance().isEnabled(kScriptContextLogCategory, Logger::Info)) return;
  Logger::instance().info(kScriptContextLogCategory, format, text.c_str());
}

}  // namespace

void ScriptContext::setTestNative(const char* name, duk_c_function native) {
  // The function is stored before the name, and setUpGlobals reads the name before the function,
  // so on a first registration whoever sees the name finds its function as well.
  testNative = native;
  testNativeName = name;
}

namespace {

// An empty path stands for the platform's default folder. Both make() and renew() go through here,
// so renew() compares resolved paths and an empty path matches a context made with the default.
std::string scriptsFolder(const std::wstring& scriptsPath) {
  std::string folder = utf8(scriptsPath);
  if (folder.empty()) folder = Utils::OSUtils::scriptsPath().text();
  return folder;
}

}  // namespace

// Reports a failed set-up by a null pointer and not by an exception; the half-built context is
// destroyed on return.
std::unique_ptr<Context> ScriptContext::make(void* handle, const std::wstring& scriptsPath, Flags flags) {
  auto context = std::make_unique<ScriptContext>(handle, scriptsFolder(scriptsPath));
  if (!context->setUp(flags)) return nullptr;
  return context;
}

// False means that this context cannot serve the request. The two checks come before anything is
// cleared, so a refusal by them leaves the context as it was; a failure further down leaves it
// without its uploaded scripts and perhaps without its globals.
bool ScriptContext::renew(const std::wstring& scriptsPath, Flags flags) {
  // The pool keeps what a very large task once took for as long as the heap
  // lives; such a context is not kept, so that its memory goes now.
  if (heap_.reservedBytes() > kLargestKeptHeap) return false;
  // The Plix objects of earlier environments keep the address of the folder
  // text, so it never changes while the heap lives.
  if (scriptsFolder(scriptsPath) != scriptsPath_) return false;
  // Scripts uploaded for the previous use must not answer for the next one, as they take
  // precedence over files and built-in texts.
  jsonScripts_.clear();
  execScripts_.clear();
  settingsScript_.clear();
  // The order is fixed: a fresh global environment lacks the driver's own objects, so setUp() has
  // to fill it, and is skipped when there is none.
  return heap_.renewGlobalEnvironment() && setUp(flags);
}

ScriptContext::ScriptContext(void* handle, const std::string& scriptsPath)
    : handle_(handle), scriptsPath_(scriptsPath), heap_(kScriptContextLogCategory) {}

// Shared by make() and renew(). Success takes two things: the heap's run finished without a fatal
// error, and the protected call inside it raised none.
bool ScriptContext::setUp(Flags flags) {
  if (!heap_.context()) return false;
  SetUp data{handle_, scriptsPath_.c_str(), (flags & WithoutDeviceSettings) != 0};
  duk_int_t status = DUK_EXEC_ERROR;
  auto body = [&](duk_context* context) {
    status = duk_safe_call(context, setUpGlobals, &data, 0, 1);
    duk_pop(context);
  };
  return heap_.run(body) && status == DUK_EXEC_SUCCESS;
}

// Hands the module to the loader and stores nothing in this context's own maps, which renew()
// clears.
void ScriptContext::uploadLibraryScript(const std::wstring& name, const std::string& text) {
  uploadLibraryModule(name, text);
}

// Throws only on a fatal engine error. A script's ordinary error is caught inside the body and
// left in its flags, so callers must test those after this returns.
template <typename F>
void ScriptContext::guarded(F& body) {
  if (!heap_.run(body)) throwScriptError(L"Ошибка JS-движка: %ls", wide(heap_.fatalMessage()));
}

// Runs a program for what it defines; its own value is thrown away. Built-in texts go through the
// bytecode cache, others are compiled on each call. `failureFormat` words the exception for a
// compile error and a run-time error alike.
void ScriptContext::evaluate(const std::string& text, const wchar_t* failureFormat, const char* builtIn) {
  bool failed = false;
  const char* trace = nullptr;
  BuiltInProgram program{&text, builtIn};
  auto run = [&](duk_context* context) {
    if (builtIn) {
      failed = duk_safe_call(context, evaluateBuiltIn, &program, 0, 1) != DUK_EXEC_SUCCESS;
    } else {
      failed = duk_peval_lstring(context, text.data(), text.size()) != 0;
    }
    if (failed) trace = duk_safe_to_stacktrace(context, -1);
  };
  guarded(run);
  // The trace belongs to the value on the stack, so it is copied before the pop; the exception
  // waits until after it, so that a failing script leaves the stack as deep as before.
  const std::wstring error = failed ? cleanStackTrace(trace) : std::wstring();
  auto drop = [&](duk_context* context) { duk_pop(context); };
  guarded(drop);
  if (failed) throwScriptError(failureFormat, error);
}

// Uploaded script first, then the file in the folder, then the built-in text: for the type "sell"
// a file json_sell.js replaces the built-in task. `builtIn` is set only for the last source, which
// is what allows caching. `userScript` is only ever raised here, so the caller must clear it
// first.
std::string ScriptContext::selectJsonScript(const std::wstring& type, bool validation, bool logSelection,
                                            bool& userScript, const char*& builtIn) {
  builtIn = nullptr;
  auto uploaded = jsonScripts_.find(type);
  if (uploaded != jsonScripts_.end()) {
    if (logSelection) logInfo(L"Используется загруженный скрипт: \"%ls\"", type);
    return uploaded->second;
  }
  // The type becomes part of a file name, so it is checked first. One that fails merely skips the
  // folder and can still match a built-in task.
  if (isSafeScriptKey(type)) {
    const std::string path = joinScriptPath(scriptsPath_, "json_" + utf8(type) + ".js");
    if (auto text = readScriptFile(path)) {
      if (!validation) userScript = true;
      if (logSelection) logInfo(L"Используется пользовательский скрипт: \"%ls\"", wide(path));
      return *text;
    }
  }
  const char* text = findBuiltInScript(BuiltInKind::Task, utf8(type));
  // An empty catalogue text counts as not found.
  if (text && *text) {
    if (logSelection && !scriptsPath_.empty())
      logInfo(L"По пути \"%ls\" пользовательский скрипт не найден, используется внутренний", wide(scriptsPath_));
    builtIn = text;
    return text;
  }
  logInfo(L"Скрипт с id \"%ls\" не найден", type);
  throw Utils::InvalidJsonValueException(L"type", type);
}

// The order differs from the JSON tasks: the catalogue comes before the folder, so a file
// exec_<id>.js cannot replace a built-in script with the same id. The uploaded one still wins over
// both. The text is widened because runDriverScript takes wide code.
std::wstring ScriptContext::selectExecScript(const std::wstring& id, const char*& builtIn) {
  builtIn = nullptr;
  auto uploaded = execScripts_.find(id);
  if (uploaded != execScripts_.end()) {
    logInfo(L"Используется загруженный скрипт: \"%ls\"", id);
    return uploaded->second;
  }
  const char* text = findBuiltInScript(BuiltInKind::Executable, utf8(id));
  if (text && *text) {
    logInfo(L"Используется встроенный скрипт: \"%ls\"", id);
    builtIn = text;
    return wide(text);
  }
  if (isSafeScriptKey(id)) {
    const std::string path = joinScriptPath(scriptsPath_, "exec_" + utf8(id) + ".js");
    if (auto text = readScriptFile(path)) {
      logInfo(L"Используется пользовательский скрипт: \"%ls\"", wide(path));
      return wide(*text);
    }
  }
  throw Utils::Exception(234, L"");
}

// Returns false only when the global function is missing, and leaves it to the caller whether that
// is an error. Other failures throw; a Result carrying an error code does not, as callers check
// that themselves with throwIfScriptFailed.
bool ScriptContext::callTaskFunction(const char* name, const std::string& task, Json::Value& parsed) {
  const std::wstring method = wideOf(name);
  bool exists = false;
  bool decoded = false;
  bool called = false;
  bool encodedOk = false;
  Encoding encoding;
  const char* text = nullptr;
  auto run = [&](duk_context* context) {
    // Pushes undefined when the name is missing, so there is one value to drop even then.
    exists = duk_get_global_string(context, name) != 0;
    if (!exists) return;
    if (!callWithJson(context, task, decoded, called, text)) return;
    encodedOk = duk_safe_call(context, encodeResult, &encoding, 1, 1) == DUK_EXEC_SUCCESS;
    if (encodedOk) text = duk_get_string(context, -1);
  };
  guarded(run);
  // The engine's texts are copied before their values leave the stack.
  const std::wstring copied = !called && !decoded ? wideOf(text) : (!called ? cleanStackTrace(text) : std::wstring());
  const bool parsedOk = called && encodedOk && encoding.isResult && parseJson(text, parsed);
  // Values left on the stack: one undefined when the function is missing, two (function and error)
  // when the task could not be decoded, and one (result or error) after a call.
  auto drop = [&](duk_context* context) { duk_pop_n(context, exists && !decoded ? 2 : 1); };
  guarded(drop);
  if (!exists) return false;
  if (!decoded) throwScriptError(L"Ошибка JS-движка: %ls", copied);
  const std::wstring prefix = L"Ошибка выполнения метода \"" + method + L"()\" скрипта: ";
  if (!called) throw Utils::Exception(503, prefix + copied);
  // A value that is not a Result is encoded as undefined without error and gets this message. A
  // Result whose encoding threw, such as a cyclic one, goes on to the next.
  if (encodedOk && !encoding.isResult)
    throw Utils::Exception(503, prefix + L"результат должен быть объектом \"Result\"");
  if (!parsedOk) throw Utils::Exception(503, prefix + L"не удалось разобрать результат");
  return true;
}

void ScriptContext::callJsonScript(const std::wstring& type, const std::wstring& task, std::wstring& result,
                                   bool& userScript, bool& shiftOpened) {
  // Both outputs are cleared first, so they have a defined value whichever step throws.
  userScript = false;
  shiftOpened = false;
  const char* builtIn = nullptr;
  const std::string script = selectJsonScript(type, false, true, userScript, builtIn);
  evaluate(script, L"Ошибка разбора/выполнения скрипта: %ls", builtIn);
  Json::Value parsed;
  if (!callTaskFunction("execute", utf8(task), parsed))
    throw Utils::Exception(503, L"Функция \"execute()\" не найдена");
  result.clear();
  if (parsed.isMember("events")) shiftOpened = parsed["events"].get("shiftAutoOpened", false).asBool();
  if (parsed.isMember("result")) result = Utils::JsonUtils::jsonToStringFast(parsed["result"]);
  // Comes last on purpose: when the script reports a failure, the caller still receives `result`
  // and learns whether a shift was opened on the way.
  throwIfScriptFailed(parsed);
}

// `strict` makes a missing validateTask() an error with code 504; otherwise the task passes
// unchecked. It also decides whether the choice of script is logged. Only the error of the
// returned Result counts here.
void ScriptContext::callJsonScriptValidate(const std::wstring& type, const std::wstring& task, bool strict) {
  bool userScript = false;
  const char* builtIn = nullptr;
  const std::string script = selectJsonScript(type, true, strict, userScript, builtIn);
  evaluate(script, L"Ошибка разбора/выполнения скрипта: %ls", builtIn);
  Json::Value parsed;
  if (!callTaskFunction("validateTask", utf8(task), parsed)) {
    if (strict) throw Utils::Exception(504, L"Функция \"validateTask()\" не найдена");
    return;
  }
  throwIfScriptFailed(parsed);
}

void ScriptContext::execScript(const std::wstring& code, const std::wstring& params, std::wstring& result) {
  runDriverScript(code, params, result);
}

void ScriptContext::execScriptByID(const std::wstring& id, const std::wstring& params, std::wstring& result) {
  const char* builtIn = nullptr;
  const std::wstring code = selectExecScript(id, builtIn);
  runDriverScript(code, params, result, builtIn);
}

// Calls the code as the body of a function. A string, number, boolean, null or plain buffer
// becomes the result text, another object its JSON, and a Result its `result` member; undefined
// leaves `result` untouched.
void ScriptContext::runDriverScript(const std::wstring& code, const std::wstring& params, std::wstring& result,
                                    const char* builtIn) {
  std::string paramsText = utf8(params);
  if (paramsText.empty()) {
    // The engine's parser refuses an empty text, so a script called without parameters gets an
    // empty object.
    paramsText = "{}";
  } else {
    Json::Value checked;
    // Parameters must be an object or an array: 5 is valid JSON but is refused with code 250,
    // before any script code runs.
    if (!parseJson(paramsText.c_str(), checked) || !(checked.isObject() || checked.isArray()))
      throw Utils::Exception(250, L"");
  }
  // The function makes a top-level `return` legal: `return 1;` becomes `function
  // plix10_test_script(__scriptParams){return 1;}`. No line break is added before the code, so
  // line numbers in a trace match the script's own.
  evaluate(std::string("function ") + kDriverScriptName + "(__scriptParams){" + utf8(code) + "}",
           L"Ошибка разбора/выполнения скрипта: %ls", builtIn);

  bool decoded = false;
  bool called = false;
  const char* text = nullptr;
  ReturnedValue value;
  auto run = [&](duk_context* context) {
    duk_get_global_string(context, kDriverScriptName);
    if (callWithJson(context, paramsText, decoded, called, text)) value.read(context, false);
  };
  guarded(run);
  using Kind = ReturnedValue::Kind;
  std::wstring error;
  std::wstring converted;
  bool write = false;
  Json::Value parsed;
  bool parsedOk = false;
  // The conversions below must stay between the run and the drop, because they read memory that
  // the engine may free once the value leaves the stack.
  if (!decoded) {
    error = wideOf(text);
  } else if (!called) {
    error = cleanStackTrace(text);
  } else {
    write = true;
    switch (value.kind) {
      case Kind::Null:
        converted = L"null";
        break;
      case Kind::Boolean:
        converted = value.boolean ? L"true" : L"false";
        break;
      case Kind::Number:
        converted = wide(Utils::Number::fromDouble(value.number).toString());
        break;
      case Kind::String:
        converted = wide(value.string());
        break;
      case Kind::Bytes:
        converted = Utils::StringUtils::arrayToString(static_cast<const uint8_t*>(value.bytes),
                                                      static_cast<uint32_t>(value.size), L" ");
        break;
      case Kind::Object:
        // An object is only parsed here. Which part of it becomes the result depends on whether it
        // is a Result, and that is settled after the drop.
        write = false;
        parsedOk = value.encodedOk && parseJson(value.text, parsed);
        break;
      case Kind::Undefined:
      case Kind::Other:
        write = false;
        break;
    }
  }
  // A decoded call leaves one value, its result or its error. A failed decoding leaves the
  // function with the error above it.
  auto drop = [&](duk_context* context) { duk_pop_n(context, decoded ? 1 : 2); };
  guarded(drop);
  if (!decoded) throwScriptError(L"Ошибка JS-движка: %ls", error);
  if (!called) throwScriptError(L"Ошибка выполнения скрипта: %ls", error);
  if (write) result = converted;
  if (value.kind != Kind::Object || !parsedOk) return;
  // A plain object such as {"a":1} is returned whole. From a Result only the `result` member is
  // taken, and it is written before the error check so that it reaches the caller of a failed
  // script too.
  if (!value.encoding.isResult) {
    result = Utils::JsonUtils::jsonToStringFast(parsed);
    return;
  }
  if (parsed.isMember("result")) result = Utils::JsonUtils::jsonToStringFast(parsed["result"]);
  throwIfScriptFailed(parsed);
}

// What crosses into writeSetting, read from the JSON value beforehand.
struct SettingValue {
  // `kind` selects the field that counts; `number` serves both Number and DateTime. The two
  // pointers borrow from the caller's variables, which must live until the call is over.
  enum Kind { Number, Text, Boolean, Bytes, DateTime } kind = Number;
  double number = 0;
  const std::string* text = nullptr;
  bool boolean = false;
  const std::vector<uint8_t>* bytes = nullptr;
  uint32_t id = 0;
};

// Pushes the function, the id and the value, the three that the later duk_pcall() with two
// arguments takes off. Runs protected, since allocating the buffer or creating the date may throw.
static duk_ret_t pushSettingArguments(duk_context* context, void* data) {
  const auto& value = *static_cast<const SettingValue*>(data);
  duk_get_global_string(context, "writeSetting");
  duk_push_uint(context, value.id);
  switch (value.kind) {
    case SettingValue::Number:
      duk_push_number(context, value.number);
      break;
    case SettingValue::Text:
      duk_push_lstring(context, value.text->data(), value.text->size());
      break;
    case SettingValue::Boolean:
      duk_push_boolean(context, value.boolean);
      break;
    case SettingValue::Bytes: {
      void* target = duk_push_fixed_buffer(context, value.bytes->size());
      // The copy is skipped for an empty array, where both pointers may be null.
      if (!value.bytes->empty()) std::memcpy(target, value.bytes->data(), value.bytes->size());
      break;
    }
    case SettingValue::DateTime:
      duk_get_global_string(context, "Date");
      // Date counts in milliseconds: 1700000000 seconds become 1700000000000. duk_new() then
      // replaces the constructor and this number by the one date object.
      duk_push_number(context, value.number * 1000.0);
      duk_new(context, 1);
      break;
  }
  return 3;
}

// Takes the uploaded settings script, or settings.js from the folder when none is set, and
// evaluates it anew for each read or write. An edited file thus works from the next call on, and
// the script's top-level code runs every time.
std::string ScriptContext::prepareSettingsScript(const char* function) {
  const std::string text = settingsScript_.empty() ? readScriptBody(scriptsPath_, "settings.js") : settingsScript_;
  evaluate(text, L"Ошибка разбора/выполнения скрипта: %ls");
  bool exists = false;
  auto look = [&](duk_context* context) {
    exists = duk_get_global_string(context, function) != 0;
    duk_pop(context);
  };
  guarded(look);
  // A missing function gets its own message here instead of the engine's error about calling
  // undefined.
  if (!exists) throw Utils::Exception(503, L"Не найден метод \"" + wideOf(function) + L"()\"");
  return text;
}

Json::Value ScriptContext::readSetting(uint32_t number) {
  prepareSettingsScript("readSetting");
  bool called = false;
  const char* text = nullptr;
  ReturnedValue value;
  auto run = [&](duk_context* context) {
    duk_get_global_string(context, "readSetting");
    duk_push_uint(context, number);
    called = duk_pcall(context, 1) == DUK_EXEC_SUCCESS;
    if (called) {
      // Typed arrays and buffer objects count as bytes here, unlike in driver scripts, so that
      // they come back in the tagged form below and not as JSON text.
      value.read(context, true);
    } else {
      text = duk_safe_to_stacktrace(context, -1);
    }
  };
  guarded(run);
  using Kind = ReturnedValue::Kind;
  std::wstring error;
  Json::Value answer;
  Json::Value parsed;
  bool parsedOk = false;
  if (!called) {
    error = cleanStackTrace(text);
  } else {
    switch (value.kind) {
      case Kind::Bytes:
        // JSON has no type for bytes, so they travel as a tagged object: bytes 1 and 2 give
        // {"__type":"buffer","__array":"AQI="}.
        answer = Json::Value(Json::objectValue);
        answer["__type"] = "buffer";
        answer["__array"] = ::base64_encode(static_cast<const unsigned char*>(value.bytes), value.size);
        break;
      case Kind::Object:
        parsedOk = value.encodedOk && parseJson(value.text, parsed);
        break;
      case Kind::Number:
        answer = Json::Value(value.number);
        break;
      case Kind::String:
        answer = Json::Value(value.string());
        break;
      case Kind::Boolean:
        answer = Json::Value(value.boolean);
        break;
      // Null and undefined leave `answer` as the JSON null it started as.
      case Kind::Null:
      case Kind::Undefined:
      case Kind::Other:
        break;
    }
  }
  auto drop = [&](duk_context* context) { duk_pop(context); };
  guarded(drop);
  if (!called) throwScriptError(L"Ошибка выполнения метода \"readSetting()\" скрипта: %ls", error);
  if (value.kind == Kind::Other) throw Utils::Exception(503, L"Неизвестный тип настройки");
  if (value.kind != Kind::Object) return answer;
  // A plain object is the setting's value itself. A Result is opened: its error is thrown,
  // otherwise its `result` is the value, or null when it has none.
  if (!value.encoding.isResult) return parsedOk ? parsed : Json::Value();
  if (!parsedOk) return Json::Value();
  throwIfScriptFailed(parsed);
  return parsed.isMember("result") ? parsed["result"] : Json::Value();
}

void ScriptContext::callWriteSetting(SettingValue& value) {
  prepareSettingsScript("writeSetting");
  bool pushed = false;
  bool called = false;
  bool encodedOk = false;
  Encoding encoding;
  const char* text = nullptr;
  auto run = [&](duk_context* context) {
    // duk_safe_call() leaves three values even on failure: the error first, then two undefined to
    // fill up. So the error is read at -3 and three values are dropped, against one after a call.
    pushed = duk_safe_call(context, pushSettingArguments, &value, 0, 3) == DUK_EXEC_SUCCESS;
    if (!pushed) {
      text = duk_safe_to_string(context, -3);
      return;
    }
    called = duk_pcall(context, 2) == DUK_EXEC_SUCCESS;
    if (!called) {
      text = duk_safe_to_stacktrace(context, -1);
      return;
    }
    encodedOk = duk_safe_call(context, encodeResult, &encoding, 1, 1) == DUK_EXEC_SUCCESS;
    if (encodedOk) text = duk_get_string(context, -1);
  };
  guarded(run);
  const std::wstring error = !pushed ? wideOf(text) : (!called ? cleanStackTrace(text) : std::wstring());
  Json::Value parsed;
  const bool parsedOk = called && encodedOk && encoding.isResult && parseJson(text, parsed);
  auto drop = [&](duk_context* context) { duk_pop_n(context, pushed ? 1 : 3); };
  guarded(drop);
  if (!pushed) throwScriptError(L"Не удалось создать объект Date: %ls", error);
  if (!called) throwScriptError(L"Ошибка выполнения метода \"writeSetting()\" скрипта: %ls", error);
  // writeSetting() need not return a Result: with any other value, or none, the write counts as
  // done unless the call threw.
  if (parsedOk) throwIfScriptFailed(parsed);
}

void ScriptContext::writeSetting(uint32_t number, const Json::Value& value) {
  SettingValue setting;
  setting.id = number;
  std::string text;
  // `setting` only points at this and at `text`, so both are declared out here, where they outlive
  // the branches that fill them and last through the call.
  std::vector<uint8_t> bytes;
  if (value.isBool()) {
    setting.kind = SettingValue::Boolean;
    setting.boolean = value.asBool();
  } else if (value.isInt64() && value.isIntegral() && !value.isUInt64()) {
    // Only negative integers get here: -5 has no unsigned form, while 5 has one and takes the next
    // branch. Both end as a double, the engine's number type, which is exact for integers up to
    // 9007199254740992.
    setting.number = static_cast<double>(value.asInt64());
  } else if (value.isUInt64() && value.isIntegral()) {
    setting.number = static_cast<double>(value.asUInt64());
  } else if (value.isDouble()) {
    setting.number = value.asDouble();
  } else if (value.isString()) {
    setting.kind = SettingValue::Text;
    text = value.asString();
    setting.text = &text;
  } else if (value.isArray()) {
    setting.kind = SettingValue::Bytes;
    // Each element is cut to its low eight bits, so 258 is stored as 2.
    for (const Json::Value& element : value) bytes.push_back(static_cast<uint8_t>(element.asUInt() & 0xFF));
    setting.bytes = &bytes;
  } else {
    // Null and JSON objects are refused before the settings script is evaluated.
    throw Utils::Exception(503, L"Неизвестный тип настройки");
  }
  callWriteSetting(setting);
}

// A separate entry, because JSON has no date type: through writeSetting() the seconds would reach
// the script as a plain number, and here it gets a Date.
void ScriptContext::writeSettingDateTime(uint32_t number, int64_t seconds) {
  SettingValue setting;
  setting.id = number;
  setting.kind = SettingValue::DateTime;
  setting.number = static_cast<double>(seconds);
  callWriteSetting(setting);
}

// Makes make() the source of new contexts; whoever uses the factory must expect the null pointer
// it returns when a set-up fails.
void bindScriptEngine() { setContextFactory(&ScriptContext::make); }

}  // namespace Plix10::Scripts
