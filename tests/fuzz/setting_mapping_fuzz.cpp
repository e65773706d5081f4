// The settings-form and settings-pattern texts a device supplies for the
// mapping keys "GuiParametersMapping" and "PatternParameters", read and
// written back as the mapping call does.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/frame/settings_mapping.h"
#include "driver/params/json_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Plix10::FiscalPrinter;
  // The device hands over C texts: the input up to its first NUL.
  const std::string text(reinterpret_cast<const char*>(data), size);
  SettingMappingDevice device;
  device.getGuiParameters = [&text]() { return text.c_str(); };
  device.getGuiPatternQueries = [&text]() { return strdup(text.c_str()); };
  for (const wchar_t* key : {L"GuiParametersMapping", L"PatternParameters"}) {
    (void)Plix10::Utils::JsonUtils::jsonToStringFast(settingMapping(key, device));
  }
  return 0;
}
