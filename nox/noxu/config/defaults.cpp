/*
 * Wraps the build's URL macro in a function, so callers need only its declaration.
 */
#include "nox/noxu/config/defaults.h"

namespace Nox::Noxu::Config {

const char* defaultOtaUrl() { return NOXU_OTA_URL_DEFAULT; }

}  // namespace Nox::Noxu::Config
