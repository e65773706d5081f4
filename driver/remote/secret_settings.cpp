#include "driver/remote/secret_settings.h"

#include <set>

#include "driver/capi/libplix10.h"
#include "driver/frame/secret_device_parameters.h"
#include "driver/params/secret_mask.h"
#include "driver/protocol5/settings/model_tables.h"

namespace Plix10::FiscalPrinter::Remote {
namespace {

void collectSecrets(const Quen::KKTParameter* table, std::set<int>& numbers) {
  for (const Quen::KKTParameter* row = table; row->number >= 0; ++row)
    if (row->secret) numbers.insert(row->number);
}

const std::set<int>& secretNumbers() {
  static const std::set<int> numbers = [] {
    std::set<int> found;
#define PLIX_REMOTE_COLLECT_SECRETS(model) collectSecrets(Quen::kModelParameters##model, found);
    PLIX_P5_MODELS_WITH_TABLES(PLIX_REMOTE_COLLECT_SECRETS)
#undef PLIX_REMOTE_COLLECT_SECRETS
    return found;
  }();
  return numbers;
}

}  // namespace

bool isCatalogueSecretSetting(int number) { return secretNumbers().count(number) > 0; }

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
