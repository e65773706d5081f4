// The remote devices do not know which register stands behind their peer,
// so they keep out of the log every setting value that some model marks
// secret (the catalogue's answer).
#pragma once

#include <string>

#include "driver/params/properties.h"
#include "driver/protocol5/settings/catalogue_secret_settings.h"

namespace Plix10::FiscalPrinter::Remote {

using Quen::isCatalogueSecretSetting;

// Whether the inputs name a secret setting (LIBPLIX_PARAM_SETTING_ID).
bool touchesSecretSetting(const Utils::Properties& in);
// Whether a JSON task of the inputs (LIBPLIX_PARAM_JSON_DATA) writes or
// reads a secret setting by a method call, at any depth: the answer then
// carries the value without its number.
bool taskNamesSecretSetting(const Utils::Properties& in);
// A text of a body for the log: passwords and the values of secret settings
// in it empty, as the C interface logs them; with
// `settingValuesWithoutNumber` also every setting value that stands
// without its number (the answer of a read that named a secret one).
std::wstring maskedBodyText(const std::wstring& text, bool settingValuesWithoutNumber);

}  // namespace Plix10::FiscalPrinter::Remote
