// The waits of the marking-check keys renewal; tests shorten them.
#pragma once

#include "driver/protocol5/startup/fnm_keys_updater.h"

namespace Plix10::FiscalPrinter::Quen {

struct FnmKeysRenewalTimings {
  int pollMs = 300;      // between the register's "US" answers
  int boundMs = 120000;  // the driver's renewal, storage error 30h retries included
  Ofd::FnmKeysTimings updater;
};

}  // namespace Plix10::FiscalPrinter::Quen
