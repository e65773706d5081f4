#include "addin1c/device_settings.h"

namespace Quen::Component1C::FiscalPrinter {

bool deviceSettingIsSet(const Json::Value& settings, const char* name) {
  if (!settings.isObject() || !settings.isMember(name)) return false;
  const Json::Value& value = settings[name];
  if (value.isBool()) return value.asBool();
  return value.isString() && value.asString() == "true";
}

}  // namespace Quen::Component1C::FiscalPrinter
