// The script engine's context: one guarded engine heap prepared for one
// handle and one call, with the handle's uploaded scripts and the rules that
// pick a script's text and turn engine failures into driver errors.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "driver/frame/script_context.h"
#include "driver/utils/guarded_heap.h"

namespace Plix10::Scripts {

struct SettingValue;

class ScriptContext : public Context {
 public:
  // Null when the engine heap cannot be made or set up.
  static std::unique_ptr<Context> make(void* handle, const std::wstring& scriptsPath, Flags flags);

  ScriptContext(void* handle, const std::string& scriptsPath);

  // A context whose heap has taken more than this is not renewed but
  // dropped: a sale's heap takes a few megabytes.
  static constexpr size_t kLargestKeptHeap = size_t{16} << 20;
  bool renew(const std::wstring& scriptsPath, Flags flags) override;

  void setSettingsScript(const std::string& text) override { settingsScript_ = text; }
  void uploadJsonScript(const std::wstring& type, const std::string& text) override { jsonScripts_[type] = text; }
  void uploadExecutableScript(const std::wstring& id, const std::wstring& text) override { execScripts_[id] = text; }
  void uploadLibraryScript(const std::wstring& name, const std::string& text) override;

  void callJsonScriptValidate(const std::wstring& type, const std::wstring& task, bool strict) override;
  void callJsonScript(const std::wstring& type, const std::wstring& task, std::wstring& result, bool& userScript,
                      bool& shiftOpened) override;
  void execScript(const std::wstring& code, const std::wstring& params, std::wstring& result) override;
  void execScriptByID(const std::wstring& id, const std::wstring& params, std::wstring& result) override;

  Json::Value readSetting(uint32_t number) override;
  void writeSetting(uint32_t number, const Json::Value& value) override;
  void writeSettingDateTime(uint32_t number, int64_t seconds) override;

  // Tests only: a native `name` of no arguments is made global in every
  // context created afterwards (null removes it).
  static void setTestNative(const char* name, duk_c_function native);

  const std::string& scriptsPath() const { return scriptsPath_; }
  Utils::GuardedHeap& heap() { return heap_; }

 private:
  bool setUp(Flags flags);
  // Runs engine code behind the heap's guard; a fatal engine error becomes
  // driver error 503 "Ошибка JS-движка: …".
  template <typename F>
  void guarded(F& body);
  // Evaluates a program text; error 503 with the engine's error text.
  // `builtIn`: the built-in text the program was made from, whose compiled
  // code the process keeps (null for any other text, compiled every time).
  void evaluate(const std::string& text, const wchar_t* failureFormat, const char* builtIn = nullptr);
  // The chosen text; `builtIn` set when it is the built-in one.
  std::string selectJsonScript(const std::wstring& type, bool validation, bool logSelection, bool& userScript,
                               const char*& builtIn);
  std::wstring selectExecScript(const std::wstring& id, const char*& builtIn);
  // Calls the global function with the JSON text decoded by the engine and
  // reads the returned Result; false when the function does not exist.
  bool callTaskFunction(const char* name, const std::string& task, Json::Value& parsed);
  // The settings script evaluated; error 503 when it lacks the function.
  std::string prepareSettingsScript(const char* function);
  void callWriteSetting(SettingValue& value);
  void runDriverScript(const std::wstring& code, const std::wstring& params, std::wstring& result,
                       const char* builtIn = nullptr);

  void* handle_;
  std::string scriptsPath_;
  std::map<std::wstring, std::string> jsonScripts_;
  std::map<std::wstring, std::wstring> execScripts_;
  std::string settingsScript_;
  Utils::GuardedHeap heap_;
};

// Binds ScriptContext::make as the frame's context factory.
void bindScriptEngine();

}  // namespace Plix10::Scripts
