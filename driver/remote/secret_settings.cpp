/*
 * Answers whether inputs touch a secret setting and blanks secret values in texts bound for the
 * log. Each check asks the catalogue by setting number, so the rule for what counts as secret
 * lives in one place.
 */
#include "driver/remote/secret_settings.h"

#include "driver/capi/libplix10.h"
#include "driver/frame/secret_device_parameters.h"
#include "driver/params/secret_mask.h"

namespace Plix10::FiscalPrinter::Remote {

bool touchesSecretSetting(const Utils::Properties& in) {
  for (const Utils::Property* value : in)
    if (value->id() == LIBPLIX_PARAM_SETTING_ID && isCatalogueSecretSetting(static_cast<int>(value->asInteger())))
      return true;
  return false;
}

bool taskNamesSecretSetting(const Utils::Properties& in) {
  for (const Utils::Property* value : in) {
    if (value->id() != LIBPLIX_PARAM_JSON_DATA || value->type() != Utils::Property::TypeString) continue;
    SecretSettingsFound found;
    // The masked text is dropped; the call is made for what it records in found, and the first
    // task that names a secret ends the search.
    maskSecretDeviceParameters(value->asString(), isCatalogueSecretSetting, false, &found);
    if (found.methodCallNamesSecret) return true;
  }
  return false;
}

std::wstring maskedBodyText(const std::wstring& text, bool settingValuesWithoutNumber) {
  return maskSecretDeviceParameters(Params::maskJsonSecrets(text), isCatalogueSecretSetting,
                                    settingValuesWithoutNumber);
}

}  // namespace Plix10::FiscalPrinter::Remote
