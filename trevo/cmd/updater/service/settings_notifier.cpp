/*
 * Publishes the new settings inside this process, then posts to each sibling's settings_changed
 * route, on the ports those settings name.
 */
#include "trevo/cmd/updater/service/settings_notifier.h"

#include "trevo/pkg/clients/rest_client.h"
#include "trevo/pkg/settings/settings_broadcast.h"

namespace Trevo::Updater {

Plix10::Services::Error notifySettingsChange(const Settings::Settings& settings,
                                             const Plix10::Services::Context& context) {
  Settings::UpdateSettingsBroadcast().publish(settings);
  // Returning early on an agent error here would leave the GUI service untold.
  const auto agent = Clients::NewAgentRestClient(context, settings.agent.restPort)->Post("/settings_changed", "");
  const auto gui = Clients::NewGuiRestClient(context, settings.gui.restPort)->Post("/settings_changed", "");
  return agent.error ? agent.error : gui.error;
}

}  // namespace Trevo::Updater
