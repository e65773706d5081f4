/*
 * Looks a setting up by name and reduces it to text first, so the boolean and integer readers
 * share one rule for missing and nested values.
 */
#include "addin1c/device_settings.h"

#include "addin1c/numbers_as_text.h"

namespace Quen::Component1C::FiscalPrinter {

std::string deviceSettingText(const Json::Value& settings, const char* name) {
  if (!settings.isObject()) return {};
  const Json::Value* value = settings.find(name, name + std::char_traits<char>::length(name));
  // asString would throw for a list or an object, so both are turned away here.
  if (!value || value->isNull() || value->isArray() || value->isObject()) return {};
  return value->asString();
}

bool deviceSettingIsSet(const Json::Value& settings, const char* name) {
  return deviceSettingText(settings, name) == "true";
}

int deviceSettingInt(const Json::Value& settings, const char* name) {
  return Utils::toInteger<int>(deviceSettingText(settings, name), nullptr);
}

}  // namespace Quen::Component1C::FiscalPrinter
