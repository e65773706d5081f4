/*
 * Returns a fresh string from each build macro, which must expand to string text.
 */
#include "nox/noxa/config/built_in_settings.h"

namespace Nox::Config {

std::string builtInMqttUrl() { return NOX_MQTT_URL_DEFAULT; }
std::string builtInRegistrationUrl() { return NOX_REG_URL_DEFAULT; }
std::string builtInStorageKey() { return NOXA_STORAGE_KEY_DEFAULT; }

}  // namespace Nox::Config
