// The handle's part in making a script context: the engine is bound from
// above, the handle hands it what its user uploaded.
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/script_context.h"

namespace Plix10::FiscalPrinter {

namespace {

void loadUploads(Scripts::Context& context, const std::string& settingsScript,
                 const std::map<std::wstring, std::string>& jsonScripts,
                 const std::map<std::wstring, std::wstring>& executableScripts,
                 const std::map<std::wstring, std::string>& libraryScripts) {
  context.setSettingsScript(settingsScript);
  for (const auto& [type, text] : jsonScripts) context.uploadJsonScript(type, text);
  for (const auto& [id, text] : executableScripts) context.uploadExecutableScript(id, text);
  for (const auto& [name, text] : libraryScripts) context.uploadLibraryScript(name, text);
}

}  // namespace

std::unique_ptr<Scripts::Context> FiscalPrinterHandle::scriptContext(Scripts::Context::Flags flags) {
  const std::wstring scriptsPath = detector_ ? detector_->settings().ScriptsPath : std::wstring();
  std::unique_ptr<Scripts::Context> context = Scripts::Context::create(this, scriptsPath, flags);
  if (!context) return nullptr;
  loadUploads(*context, settingsScript_, jsonScripts_, executableScripts_, libraryScripts_);
  return context;
}

std::unique_ptr<Scripts::Context> FiscalPrinterHandle::requestScriptContext() {
  const std::wstring scriptsPath = detector_ ? detector_->settings().ScriptsPath : std::wstring();
  std::unique_ptr<Scripts::Context> kept;
  {
    std::lock_guard<std::mutex> guard(keptContextMutex_);
    if (keptContextPath_ == scriptsPath) kept = std::move(keptContext_);
    keptContext_.reset();
  }
  if (!kept) {
    kept = Scripts::Context::create(this, scriptsPath, Scripts::Context::None);
    if (!kept) return nullptr;
    // The heap's first environment outlives every renewal; no script runs
    // in it, so what a request leaves is always collected at its end.
    kept->renew(scriptsPath, Scripts::Context::None);
  }
  loadUploads(*kept, settingsScript_, jsonScripts_, executableScripts_, libraryScripts_);
  return kept;
}

void FiscalPrinterHandle::keepScriptContext(std::unique_ptr<Scripts::Context> context) noexcept {
  if (!context) return;
  try {
    // Renewed now rather than at the next request: what the request's
    // scripts left goes, finalizers included, when the request ends, as it
    // would with the heap.
    const std::wstring scriptsPath = detector_ ? detector_->settings().ScriptsPath : std::wstring();
    if (!context->renew(scriptsPath, Scripts::Context::None)) return;
    std::lock_guard<std::mutex> guard(keptContextMutex_);
    // A nested request's context may come back first; one is enough.
    if (keptContext_) return;
    keptContextPath_ = scriptsPath;
    keptContext_ = std::move(context);
  } catch (...) {
    // Not kept: the next request makes a new context.
  }
}

}  // namespace Plix10::FiscalPrinter
