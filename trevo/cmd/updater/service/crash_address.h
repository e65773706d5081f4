// The crash-report address of the Trevo services: a build setting that
// TREVO_CRASH_DSN overrides (set but empty: no reports).
#pragma once

#include <string>

namespace Trevo::Updater {

std::string crashReportAddress();

}  // namespace Trevo::Updater
