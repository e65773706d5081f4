/*
 * Puts a small catalogue of test scripts in place of the library's and checks how built-in texts
 * are found, which source wins over them, and that they behave alike from source and from cached
 * bytecode. The fixture swaps the process-wide tables in its constructor and brings the library's
 * rows back in its destructor, so lookups in between see the test rows. Tests that run scripts do
 * so through a context and compare the result, the error text or the log.
 */
#include "driver/scripts/builtin_catalogue.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/logging/log_capture_test_util.h"
#include "driver/scripts/bytecode_cache.h"
#include "driver/scripts/script_engine_test_support.h"
#include "driver/utils/exception.h"
#include "driver/utils/guarded_heap.h"

namespace Plix10::Scripts {
namespace {

using Testing::ScriptContextTest;

constexpr BuiltInKind task = BuiltInKind::Task;
constexpr BuiltInKind exec = BuiltInKind::Executable;
constexpr BuiltInKind module = BuiltInKind::Module;

#define PLIX_BUILTIN_SCRIPT(kind, name, text) {kind, name, text},
// Static storage is needed: the tables copy the names but keep bare pointers to the texts, which
// must live until the process ends. There is no closing null row as in the library's list, so
// std::size is the true count.
const BuiltInScript kTestRows[] = {
#include "driver/scripts/test_builtin_scripts.inc"
};
#undef PLIX_BUILTIN_SCRIPT

// Reads a test script from the source tree, or below the working directory when PLIX_SOURCE_DIR is
// not set. A file that cannot be opened gives an empty string and no error, so a caller that needs
// the file must check for that.
std::string sourceFile(const std::string& name) {
  const char* root = std::getenv("PLIX_SOURCE_DIR");
  // Binary mode keeps line endings as they are stored, which a byte for byte comparison depends
  // on.
  std::ifstream file(std::string(root ? root : ".") + "/driver/scripts/testdata/builtin/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The tests' own catalogue in place of the library's, for one test.
class BuiltInScripts : public ScriptContextTest {
 protected:
  BuiltInScripts() { useBuiltInScriptsForTests(kTestRows, std::size(kTestRows)); }
  // The swap holds for the whole process, so without this step later tests in the same program
  // would still look up the test rows.
  ~BuiltInScripts() override {
    size_t count = 0;
    const BuiltInScript* rows = libraryBuiltInScripts(count);
    useBuiltInScriptsForTests(rows, count);
  }

  // Folds both outcomes into one string, the result or "error code: description", so that failures
  // can be compared like answers. When the task throws, *user keeps the value it had.
  std::wstring runTask(Context& context, const std::wstring& type, const std::wstring& task, bool* user = nullptr) {
    std::wstring result;
    bool userScript = false;
    bool shift = false;
    try {
      context.callJsonScript(type, task, result, userScript, shift);
    } catch (const Utils::Exception& e) {
      return L"error " + std::to_wstring(e.code()) + L": " + e.description();
    }
    if (user) *user = userScript;
    return result;
  }
};

TEST_F(BuiltInScripts, EveryFileIsEmbeddedByteForByte) {
  const char* names[] = {"probe", "probeFailing", "probeExec", "plix10_probe_lib", "plix10_probe_base"};
  // The names are paired with the rows by index, so the sizes must agree before the loop, and the
  // order of the rows is checked as well.
  ASSERT_EQ(std::size(kTestRows), std::size(names));
  for (size_t i = 0; i < std::size(kTestRows); ++i) {
    EXPECT_STREQ(kTestRows[i].name, names[i]);
    const std::string file = sourceFile(std::string(names[i]) + ".js");
    // Stops on a file that could not be read, which would otherwise look like a wrongly embedded
    // text.
    ASSERT_FALSE(file.empty()) << names[i];
    EXPECT_EQ(std::string(kTestRows[i].text), file) << names[i];
  }
}

TEST_F(BuiltInScripts, LookupsAreExactAndTheTablesIndependent) {
  EXPECT_EQ(getInternalJsonScript("probe"), sourceFile("probe.js"));
  EXPECT_EQ(getInternalExecScript("probeExec"), sourceFile("probeExec.js"));
  EXPECT_EQ(getInternalLibScript("plix10_probe_base"), sourceFile("plix10_probe_base.js"));
  // Near misses first (other case, trailing space, cut short, empty), then names that exist under
  // another kind: each table must answer for its own kind alone.
  for (const char* name : {"Probe", "probe ", "prob", "", "probeExec", "plix10_probe_lib"})
    EXPECT_EQ(getInternalJsonScript(name), "") << name;
  for (const char* name : {"probe", "probeexec", "plix10_probe_lib"}) EXPECT_EQ(getInternalExecScript(name), "");
  for (const char* name : {"probe", "probe_lib", "plix10_PROBE_LIB"}) EXPECT_EQ(getInternalLibScript(name), "");
  // Compares addresses, not contents: repeated lookups must return the very same pointer for it to
  // serve as an identity.
  EXPECT_EQ(findBuiltInScript(BuiltInKind::Task, "probe"), findBuiltInScript(BuiltInKind::Task, "probe"));
}

// Every built-in text compiles the way the driver compiles it (a task as a
// program, an executable script inside its function, a module inside its
// module function), and its bytecode dumps and loads again; the error text
// otherwise.
std::string compileAndReload(const BuiltInScript& row) {
  std::string text = row.text;
  // Executable scripts may use return at their top level, which is legal only inside a function,
  // so the bare text would not compile.
  if (row.kind == BuiltInKind::Executable) text = "function plix10_test_script(__scriptParams){" + text + "}";
  // The newline before the closing brace ends a line comment on the module's last line, which
  // would otherwise swallow the rest of the wrapper.
  if (row.kind == BuiltInKind::Module) text = "(function (require, exports, module) {" + text + "\n})";
  const char* fileName = row.kind == BuiltInKind::Module ? row.name : "eval";
  Utils::GuardedHeap heap("FiscalPrinter");
  std::string error;
  bool compiled = false;
  auto run = [&](duk_context* context) {
    // Source first, then file name, as duk_pcompile expects them. It takes both off the stack and
    // leaves one value, the function or the error.
    duk_push_lstring(context, text.data(), text.size());
    duk_push_string(context, fileName);
    compiled = duk_pcompile(context, DUK_COMPILE_EVAL) == 0;
    if (compiled) {
      // The dump replaces the function by its bytecode and the load turns that back into a
      // function. The stack stays one value deep, so the single pop below fits every path.
      duk_dump_function(context);
      duk_load_function(context);
      compiled = duk_is_function(context, -1);
    }
    // The text must be copied before the pop, as the engine may free the string once it leaves the
    // stack. The safe variant does not throw even if the error object cannot be converted.
    if (!compiled) error = duk_safe_to_string(context, -1);
    duk_pop(context);
  };
  if (!heap.run(run)) return "fatal: " + heap.fatalMessage();
  return compiled ? std::string() : error;
}

TEST_F(BuiltInScripts, EveryBuiltInTextCompilesAndItsBytecodeLoads) {
  size_t count = 0;
  const BuiltInScript* library = libraryBuiltInScripts(count);
  // These rows are read directly, not through the swapped tables, so one test covers both
  // catalogues.
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(compileAndReload(library[i]), "") << library[i].name;
  for (const BuiltInScript& row : kTestRows) EXPECT_EQ(compileAndReload(row), "") << row.name;
  // A control case with a function header that breaks off: if this did not report an error, the
  // empty results above would prove nothing.
  const BuiltInScript broken{BuiltInKind::Module, "plix10_broken", "exports.f = function ( {"};
  EXPECT_NE(compileAndReload(broken).find("SyntaxError"), std::string::npos);
}

// A built-in task runs when nothing else answers its type; an upload and a
// user file both win over it.
TEST_F(BuiltInScripts, TaskTypesFallBackToTheBuiltInText) {
  LogTest::LogCapture log;
  bool user = true;
  auto context = make();
  EXPECT_EQ(runTask(*context, L"probe", L"{\"n\": 4}", &user),
            L"{\"deletable\":true,\"runs\":1,\"text\":\"готово )\\\" )plix\\\"\",\"twice\":8}");
  EXPECT_FALSE(user);
  EXPECT_TRUE(
      log.contains(L"По пути \"" + folder.wide() + L"\" пользовательский скрипт не найден, используется внутренний"));
  EXPECT_EQ(log.count(L"Запрос на подключение встроенной библиотеки [plix10_probe_lib]"), 1);
  EXPECT_EQ(log.count(L"Запрос на подключение встроенной библиотеки [plix10_probe_base]"), 1);
  // The next task of the same request sees what the first one left.
  EXPECT_EQ(runTask(*context, L"probe", L"{\"n\": 1}"),
            L"{\"deletable\":true,\"runs\":2,\"text\":\"готово )\\\" )plix\\\"\",\"twice\":2}");
  // Still one: the second task in this context uses the module already loaded and logs no new
  // request.
  EXPECT_EQ(log.count(L"Запрос на подключение встроенной библиотеки [plix10_probe_lib]"), 1);
  EXPECT_THROW(context->callJsonScriptValidate(L"probe", L"{\"n\": \"x\"}", true), Utils::Exception);
  EXPECT_NO_THROW(context->callJsonScriptValidate(L"probe", L"{\"n\": 1}", true));

  folder.write("json_probe.js", "function execute(t) { return new Result(0, '', 'file'); }");
  auto withFile = make();
  EXPECT_EQ(runTask(*withFile, L"probe", L"{}", &user), L"\"file\"");
  EXPECT_TRUE(user);
  withFile->uploadJsonScript(L"probe", "function execute(t) { return new Result(0, '', 'upload'); }");
  EXPECT_EQ(runTask(*withFile, L"probe", L"{}", &user), L"\"upload\"");
  // The flag tells a user file from everything else: an upload wins over the file yet reports
  // false, just as the built-in text does.
  EXPECT_FALSE(user);
}

// An executable script that is built in is replaced by an upload only,
// never by a user file.
TEST_F(BuiltInScripts, ExecutableScriptsPreferTheBuiltInTextToAFile) {
  LogTest::LogCapture log;
  folder.write("exec_probeExec.js", "return 'file';");
  auto context = make();
  std::wstring result;
  context->execScriptByID(L"probeExec", L"{\"v\": 21}", result);
  EXPECT_EQ(result, L"42 готово )\" )plix\"");
  EXPECT_TRUE(log.contains(L"Используется встроенный скрипт: \"probeExec\""));
  context->uploadExecutableScript(L"probeExec", L"return 'upload';");
  context->execScriptByID(L"probeExec", L"", result);
  EXPECT_EQ(result, L"upload");
}

TEST_F(BuiltInScripts, AnUploadedModuleReplacesTheBuiltInOneForEveryContext) {
  folder.write("plix10_probe_base.js", "exports.add = function () { return 'file'; };");
  auto context = make();
  EXPECT_EQ(exec(*context, L"return require('plix10_probe_base').add(1, 2);"), L"3");  // the file is never read
  context->uploadLibraryScript(L"plix10_probe_base", "exports.add = function (a, b) { return a * b; };");
  // twice(5) shows which add is in force: the uploaded product gives 5 * 5 = 25, and the built-in
  // sum gives 5 + 5 = 10 once the upload is emptied.
  EXPECT_EQ(exec(L"return require('plix10_probe_lib').twice(5);"), L"25");
  context->uploadLibraryScript(L"plix10_probe_base", "");  // an empty upload does not count
  EXPECT_EQ(exec(L"return require('plix10_probe_lib').twice(5);"), L"10");
}

// Built-in code loaded from the process's compiled copy behaves as the same
// text compiled afresh: global declarations, file names in stack traces and
// error texts. An upload of the identical text is always compiled from it.
TEST_F(BuiltInScripts, CachedBuiltInCodeBehavesAsTheTextCompiledAfresh) {
  // The switch is kept and put back at the end, because it would otherwise stay changed for later
  // tests.
  const bool before = bytecodeCacheEnabled();
  std::vector<std::wstring> outcomes;
  // One pass without the cache as the reference, then two with it, so that the last can meet code
  // the one before has stored. Each pass runs the built-in and the uploaded text, six outcomes in
  // all.
  for (bool cached : {false, true, true}) {
    setBytecodeCacheEnabled(cached);
    for (bool uploaded : {false, true}) {
      auto context = make();
      if (uploaded) {
        context->uploadJsonScript(L"probe", getInternalJsonScript("probe"));
        context->uploadJsonScript(L"probeFailing", getInternalJsonScript("probeFailing"));
      }
      std::wstring outcome = runTask(*context, L"probe", L"{\"n\": 3}") + L"\n";
      // The same task runs twice in one context so that global state left by the first run is
      // compared too.
      outcome += runTask(*context, L"probe", L"{\"n\": 3}") + L"\n";
      outcome += runTask(*context, L"probeFailing", L"{\"why\": \"нет бумаги\"}");
      outcomes.push_back(outcome);
    }
  }
  setBytecodeCacheEnabled(before);
  for (const std::wstring& outcome : outcomes) EXPECT_EQ(outcome, outcomes.front());
  const std::wstring& failure = outcomes.front();
  EXPECT_NE(failure.find(L"error 503: Ошибка выполнения метода \"execute()\" скрипта: Error: сбой: нет бумаги"),
            std::wstring::npos)
      << failure;
  // The module must appear in the trace under its own name and the task as eval, which shows that
  // file names survive the way through bytecode.
  EXPECT_NE(failure.find(L"plix10_probe_lib:"), std::wstring::npos) << failure;
  EXPECT_NE(failure.find(L"at execute (eval:"), std::wstring::npos) << failure;
}

}  // namespace
}  // namespace Plix10::Scripts
