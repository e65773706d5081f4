// What the layers below the script engine know of a script context: one
// engine heap prepared for one handle and one call (a JSON request, a driver
// script, a device setting through the settings script). The engine lives
// above the frame and binds its factory when the library loads; until then
// no context can be made, and callers report the engine as unavailable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <json/value.h>

namespace Plix10::Scripts {

class Context {
 public:
  // Bits given at creation. WithoutDeviceSettings: the context's scripts
  // cannot start another device-setting operation from inside one.
  enum Flags { None = 0, WithoutDeviceSettings = 1 };

  virtual ~Context() = default;

  // Makes the context what a new one for the scripts folder and flags would
  // be: nothing that earlier scripts left (globals, loaded modules, changes
  // to the built-in objects) is reachable any more, and the uploads are
  // empty. False when it cannot (another scripts folder, an engine
  // failure): the caller then drops it and makes a new one.
  virtual bool renew(const std::wstring& scriptsPath, Flags flags) {
    (void)scriptsPath, (void)flags;
    return false;
  }

  // What the handle uploaded; texts are UTF-8 except the executable scripts.
  virtual void setSettingsScript(const std::string& text) = 0;
  virtual void uploadJsonScript(const std::wstring& type, const std::string& text) = 0;
  virtual void uploadExecutableScript(const std::wstring& id, const std::wstring& text) = 0;
  virtual void uploadLibraryScript(const std::wstring& name, const std::string& text) = 0;

  // Task and driver scripts; each throws Utils::Exception on failure.
  virtual void callJsonScriptValidate(const std::wstring& type, const std::wstring& task, bool strict) = 0;
  virtual void callJsonScript(const std::wstring& type, const std::wstring& task, std::wstring& result,
                              bool& userScript, bool& shiftOpened) = 0;
  virtual void execScript(const std::wstring& code, const std::wstring& params, std::wstring& result) = 0;
  virtual void execScriptByID(const std::wstring& id, const std::wstring& params, std::wstring& result) = 0;

  // Device settings that only the settings script knows; throw on failure.
  virtual Json::Value readSetting(uint32_t number) = 0;
  virtual void writeSetting(uint32_t number, const Json::Value& value) = 0;
  virtual void writeSettingDateTime(uint32_t number, int64_t seconds) = 0;

  // A new context through the bound factory; null while none is bound or
  // when the engine could not be set up.
  static std::unique_ptr<Context> create(void* handle, const std::wstring& scriptsPath, Flags flags);
};

using ContextFactory = std::unique_ptr<Context> (*)(void* handle, const std::wstring& scriptsPath,
                                                    Context::Flags flags);

// Binds the engine's factory (null unbinds); the previous one is returned.
ContextFactory setContextFactory(ContextFactory factory);

}  // namespace Plix10::Scripts
