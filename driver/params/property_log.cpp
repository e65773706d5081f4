#include "driver/params/property_log.h"

#include "driver/params/enum_names.h"
#include "driver/params/param_enums.h"
#include "driver/params/param_ids.h"
#include "driver/params/property_names.h"
#include "driver/params/secret_mask.h"

namespace Plix10::Params {

int32_t enumLookupId(int32_t paramId) {
  switch (paramId) {
    case 1055:
      return 1062;
    case 1209:
    case LIBPLIX_PARAM_DEVICE_FFD_VERSION:
    case LIBPLIX_PARAM_FN_FFD_VERSION:
    case LIBPLIX_PARAM_DEVICE_MIN_FFD_VERSION:
    case LIBPLIX_PARAM_DEVICE_MAX_FFD_VERSION:
    case LIBPLIX_PARAM_FN_MAX_FFD_VERSION:
      return LIBPLIX_PARAM_FFD_VERSION;
    case 1222:
      return 1057;
    case LIBPLIX_PARAM_UC_LAYER_2:
    case LIBPLIX_PARAM_UC_LAYER_3:
    case LIBPLIX_PARAM_UC_LAYER_4:
      return LIBPLIX_PARAM_UC_LAYER_1;
    default:
      return paramId;
  }
}

std::wstring propertyLogValue(const Utils::Property& property, const std::string& methodName) {
  // Secrets stay out of the log: the line is written, its value is empty.
  if (property.id() == LIBPLIX_PARAM_USER_PASSWORD) return std::wstring();
  try {
    const int32_t lookupId = enumLookupId(property.id());
    if (hasEnumNames(lookupId)) {
      const uint32_t value = property.asInteger();
      const uint32_t key = methodName == "flashFirmware" ? value + kFirmwareFlashOffset : value;
      if (const std::wstring* name = findEnumName(lookupId, static_cast<int32_t>(key))) {
        // "<name> (<value>)", put together without a format to read.
        const IdDigits number(static_cast<int32_t>(value));
        std::wstring text;
        text.reserve(name->size() + number.text().size() + 3);
        text.append(*name).append(L" (").append(number.text()).push_back(L')');
        return text;
      }
    }
  } catch (...) {
    // Whatever fails while naming the value, the printable text still shows it.
  }
  // A JSON text (a task, settings) may carry the settings passwords. A plain
  // text is shown between quotes that are not its own, so it is masked before
  // they are added: read with them, a member could be misread.
  if (property.type() == Utils::Property::TypeString) {
    const auto* text = dynamic_cast<const Utils::StringProperty*>(&property);
    if (text != nullptr && dynamic_cast<const Utils::JsonProperty*>(&property) == nullptr)
      return L"\"" + maskJsonSecrets(text->str()) + L"\"";
    return maskJsonSecrets(property.printableText());
  }
  return property.printableText();
}

}  // namespace Plix10::Params
