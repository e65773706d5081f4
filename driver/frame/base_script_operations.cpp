// The base device's driver-script operations: scripts stored with the handle,
// and runs of a script in a fresh script context of the handle. A script's
// driver calls re-enter the C interface on this handle and thread, so the
// inputs are copied out before it runs and the output written after.
#include <map>

#include "driver/frame/base_fiscal_printer.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/frame/script_context.h"
#include "driver/params/param_ids.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {

namespace {

// The last value of each id in the list.
std::map<int, const Utils::Property*> lastValues(const Utils::Properties& in) {
  std::map<int, const Utils::Property*> found;
  for (const Utils::Property* value : in) found[value->id()] = value;
  return found;
}

const Utils::Property* find(const std::map<int, const Utils::Property*>& values, int id) {
  auto found = values.find(id);
  return found == values.end() ? nullptr : found->second;
}

std::unique_ptr<Scripts::Context> newContext(void* handle) {
  auto context = static_cast<FiscalPrinterHandle*>(handle)->scriptContext(Scripts::Context::None);
  if (!context) throw Utils::Exception(6, L"Не удалось инициализировать скриптовый движок");
  return context;
}

void appendResult(Utils::Properties& out, const std::wstring& result) {
  out.append(std::make_unique<Utils::StringProperty>(Params::LIBPLIX_PARAM_SCRIPT_RESULT, result));
}

}  // namespace

void BaseFiscalPrinter::uploadDriverScript(const Utils::Properties& in, Utils::Properties&, const Utils::Properties&) {
  const auto values = lastValues(in);
  const Utils::Property* type = find(values, Params::LIBPLIX_PARAM_SCRIPT_TYPE);
  const Utils::Property* code = find(values, Params::LIBPLIX_PARAM_SCRIPT_CODE);
  const Utils::Property* name = find(values, Params::LIBPLIX_PARAM_SCRIPT_NAME);
  if (!type) throw Utils::NoRequiredParamException(Params::LIBPLIX_PARAM_SCRIPT_TYPE);
  if (!code) throw Utils::NoRequiredParamException(Params::LIBPLIX_PARAM_SCRIPT_CODE);
  const uint32_t kind = type->asInteger();
  if (!name && kind != 2) throw Utils::NoRequiredParamException(Params::LIBPLIX_PARAM_SCRIPT_NAME);
  auto* owner = static_cast<FiscalPrinterHandle*>(handle());
  switch (kind) {
    case 0:
      owner->uploadExecutableScript(name->asString(), code->asString());
      break;
    case 1:
      owner->uploadJsonScript(name->asString(), code->asString());
      break;
    case 2:
      owner->setSettingsScript(code->asString());
      break;
    case 3:
      owner->uploadLibraryScript(name->asString(), code->asString());
      break;
    default:
      throw Utils::Exception(233, L"");
  }
}

void BaseFiscalPrinter::execDriverScript(const Utils::Properties& in, Utils::Properties& out,
                                         const Utils::Properties&) {
  const auto values = lastValues(in);
  const Utils::Property* code = find(values, Params::LIBPLIX_PARAM_SCRIPT_CODE);
  const Utils::Property* params = find(values, Params::LIBPLIX_PARAM_SCRIPT_PARAMS);
  if (!code) throw Utils::NoRequiredParamException(Params::LIBPLIX_PARAM_SCRIPT_CODE);
  auto context = newContext(handle());
  const std::wstring script = code->asString();
  const std::wstring paramsText = params ? params->asString() : std::wstring();
  auto* owner = static_cast<FiscalPrinterHandle*>(handle());
  // The script's own driver calls start from empty lists.
  owner->resetInputProperties();
  std::wstring result;
  try {
    context->execScript(script, paramsText, result);
    owner->resetOutputProperties();
    appendResult(out, result);
  } catch (const Utils::Exception&) {
    owner->resetOutputProperties();
    appendResult(out, result);
    throw;
  }
}

void BaseFiscalPrinter::execDriverScriptByID(const Utils::Properties& in, Utils::Properties& out,
                                             const Utils::Properties&) {
  const auto values = lastValues(in);
  const Utils::Property* name = find(values, Params::LIBPLIX_PARAM_SCRIPT_NAME);
  const Utils::Property* params = find(values, Params::LIBPLIX_PARAM_SCRIPT_PARAMS);
  if (!name) throw Utils::NoRequiredParamException(Params::LIBPLIX_PARAM_SCRIPT_NAME);
  auto context = newContext(handle());
  std::wstring result;
  try {
    const std::wstring paramsText = params ? params->asString() : std::wstring();
    const std::wstring id = name->asString();
    // The caller's inputs stay; the script's last driver call's outputs stay
    // beside the result.
    context->execScriptByID(id, paramsText, result);
    appendResult(out, result);
  } catch (const Utils::Exception&) {
    appendResult(out, result);
    throw;
  }
}

void BaseFiscalPrinter::getRemoteServerInfo(const Utils::Properties&, Utils::Properties& out,
                                            const Utils::Properties&) {
  // The local driver serves the device; this build runs on Linux.
  out.append(std::make_unique<Utils::StringProperty>(Params::LIBPLIX_PARAM_RPC_SERVER_OS, L"linux"));
}

}  // namespace Plix10::FiscalPrinter
