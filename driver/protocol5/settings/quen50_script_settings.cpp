// Settings numbers that no descriptor knows go to the handle's settings
// script. The script gets a context without the device-setting functions,
// so that it cannot call back into the setting it is answering.
#include "driver/capi/libplix10.h"
#include "driver/frame/fiscal_printer_handle.h"
#include "driver/protocol5/link/quen50_fiscal_printer.h"
#include "driver/protocol5/settings/setting_script_values.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

std::unique_ptr<Scripts::Context> settingsContext(void* handle) {
  std::unique_ptr<Scripts::Context> context;
  if (handle)
    context = static_cast<FiscalPrinterHandle*>(handle)->scriptContext(Scripts::Context::WithoutDeviceSettings);
  // Without a script engine nothing answers the number.
  if (!context) throw Utils::Exception(LIBPLIX_ERROR_NOT_SUPPORTED, L"");
  return context;
}

}  // namespace

std::unique_ptr<Utils::Property> Quen50FiscalPrinter::readScriptSetting(int number) {
  const std::unique_ptr<Scripts::Context> context = settingsContext(handle());
  return settingValueFromJson(context->readSetting(static_cast<uint32_t>(number)));
}

void Quen50FiscalPrinter::writeScriptSetting(int number, const Utils::Property& value) {
  const std::unique_ptr<Scripts::Context> context = settingsContext(handle());
  if (value.type() == Utils::Property::TypeDateTime) {
    context->writeSettingDateTime(static_cast<uint32_t>(number), static_cast<int64_t>(value.asTime_t()));
    return;
  }
  context->writeSetting(static_cast<uint32_t>(number), settingValueToJson(value));
}

}  // namespace Plix10::FiscalPrinter::Quen
