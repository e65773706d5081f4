// The handle's part in making a script context: the engine is bound from
// above, the handle hands it what its user uploaded.
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/script_context.h"

namespace Plix10::FiscalPrinter {

std::unique_ptr<Scripts::Context> FiscalPrinterHandle::scriptContext(Scripts::Context::Flags flags) {
  const std::wstring scriptsPath = detector_ ? detector_->settings().ScriptsPath : std::wstring();
  std::unique_ptr<Scripts::Context> context = Scripts::Context::create(this, scriptsPath, flags);
  if (!context) return nullptr;
  context->setSettingsScript(settingsScript_);
  for (const auto& [type, text] : jsonScripts_) context->uploadJsonScript(type, text);
  for (const auto& [id, text] : executableScripts_) context->uploadExecutableScript(id, text);
  for (const auto& [name, text] : libraryScripts_) context->uploadLibraryScript(name, text);
  return context;
}

}  // namespace Plix10::FiscalPrinter
