/*
 * Picks the crash-report address at run time, with a build-time default behind the environment
 * variable.
 */
#include "trevo/cmd/updater/service/crash_address.h"

#include <cstdlib>

namespace Trevo::Updater {

std::string crashReportAddress() {
  if (const char* address = std::getenv("TREVO_CRASH_DSN")) return address;
  return TREVO_CRASH_DSN_DEFAULT;
}

}  // namespace Trevo::Updater
