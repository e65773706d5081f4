// Whether a device setting number holds a secret on any register: the remote
// devices do not know which register stands behind their peer, so they keep
// out of the log every value that some model marks secret.
#pragma once

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter::Remote {

bool isCatalogueSecretSetting(int number);
// Whether the inputs name a secret setting (LIBPLIX_PARAM_SETTING_ID).
bool touchesSecretSetting(const Utils::Properties& in);

}  // namespace Plix10::FiscalPrinter::Remote
