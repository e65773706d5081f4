// Telling everyone that the settings file changed: this process's
// listeners through the broadcast, then the agent and the web-GUI service
// through their local APIs.
#pragma once

#include "services/platform/context.h"
#include "services/platform/error.h"
#include "trevo/pkg/settings/settings.h"

namespace Trevo::Updater {

// Both siblings are always told; answers the agent's error if there is
// one, else the web-GUI service's.
Plix10::Services::Error notifySettingsChange(const Settings::Settings& settings,
                                             const Plix10::Services::Context& context);

}  // namespace Trevo::Updater
