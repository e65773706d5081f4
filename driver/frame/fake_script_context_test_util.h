// A stand-in script engine for tests of the layers that ask for script
// contexts: every context it makes records what it is given and asked, and
// answers a task type from a table. It runs no script at all.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/frame/script_context.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::Scripts::Testing {

struct FakeTaskAnswer {
  std::wstring result;
  bool userScript = false;
  bool shiftOpened = false;
  int error = 0;          // thrown by execute after the result and flags are filled
  int validateError = 0;  // thrown by the check
};

// What the contexts of one binding share; one test thread at a time.
struct FakeEngine {
  int created = 0;
  std::wstring scriptsPath;
  Context::Flags flags = Context::None;
  std::vector<std::wstring> calls;                 // in order, one text per call
  std::map<std::wstring, FakeTaskAnswer> answers;  // by task type
};

class FakeContext : public Context {
 public:
  explicit FakeContext(FakeEngine& engine) : engine_(engine) {}

  void setSettingsScript(const std::string& text) override { record(L"settings " + wide(text)); }
  void uploadJsonScript(const std::wstring& type, const std::string& text) override {
    record(L"json " + type + L"=" + wide(text));
  }
  void uploadExecutableScript(const std::wstring& id, const std::wstring& text) override {
    record(L"exec " + id + L"=" + text);
  }
  void uploadLibraryScript(const std::wstring& name, const std::string& text) override {
    record(L"library " + name + L"=" + wide(text));
  }
  void callJsonScriptValidate(const std::wstring& type, const std::wstring& task, bool strict) override {
    record(std::wstring(strict ? L"check strict " : L"check ") + type + L" " + task);
    const auto found = engine_.answers.find(type);
    if (found == engine_.answers.end()) {
      if (strict) throw Utils::InvalidJsonValueException(L"type", type);
      return;
    }
    if (found->second.validateError != 0) throw Utils::Exception(found->second.validateError, L"check failed");
  }
  void callJsonScript(const std::wstring& type, const std::wstring& task, std::wstring& result, bool& userScript,
                      bool& shiftOpened) override {
    record(L"run " + type + L" " + task);
    const auto found = engine_.answers.find(type);
    if (found == engine_.answers.end()) throw Utils::InvalidJsonValueException(L"type", type);
    result = found->second.result;
    userScript = found->second.userScript;
    shiftOpened = found->second.shiftOpened;
    if (found->second.error != 0) throw Utils::Exception(found->second.error, L"task failed");
  }
  void execScript(const std::wstring& code, const std::wstring&, std::wstring&) override { record(L"script " + code); }
  void execScriptByID(const std::wstring& id, const std::wstring&, std::wstring&) override {
    record(L"script id " + id);
  }
  Json::Value readSetting(uint32_t number) override {
    record(L"read setting " + std::to_wstring(number));
    return Json::Value();
  }
  void writeSetting(uint32_t number, const Json::Value&) override {
    record(L"write setting " + std::to_wstring(number));
  }
  void writeSettingDateTime(uint32_t number, int64_t) override {
    record(L"write setting date-time " + std::to_wstring(number));
  }

 private:
  static std::wstring wide(const std::string& text) { return Utils::Encodings::utf8_to_wstr(text); }
  void record(const std::wstring& call) { engine_.calls.push_back(call); }

  FakeEngine& engine_;
};

// Binds the fake engine for the life of the object and puts back the
// factory bound before.
class FakeEngineScope {
 public:
  FakeEngineScope() : previous_(setContextFactory(&make)) { current() = &engine; }
  ~FakeEngineScope() {
    setContextFactory(previous_);
    current() = nullptr;
  }
  FakeEngineScope(const FakeEngineScope&) = delete;
  FakeEngineScope& operator=(const FakeEngineScope&) = delete;

  FakeEngine engine;

 private:
  static FakeEngine*& current() {
    static FakeEngine* bound = nullptr;
    return bound;
  }
  static std::unique_ptr<Context> make(void*, const std::wstring& scriptsPath, Context::Flags flags) {
    FakeEngine* engine = current();
    if (engine == nullptr) return nullptr;
    ++engine->created;
    engine->scriptsPath = scriptsPath;
    engine->flags = flags;
    return std::make_unique<FakeContext>(*engine);
  }

  ContextFactory previous_;
};

}  // namespace Plix10::Scripts::Testing
