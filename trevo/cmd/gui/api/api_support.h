// What the web-GUI API's handlers share: the settings of the request's
// service context, the sibling named by a path, query re-encoding.
#pragma once

#include <memory>
#include <optional>

#include <httplib.h>

#include "trevo/pkg/clients/rest_client.h"
#include "trevo/pkg/server/api_server.h"
#include "trevo/pkg/settings/settings.h"

namespace Trevo::Gui {

// The settings the request's service context names; a read error is
// answered 500 with the error record and gives none.
std::optional<Settings::Settings> settingsOrAnswer(const Server::ApiRequest& request, httplib::Response& response);

// The client of the sibling a service key names ("qas" the agent, "qu" the
// update service); none for any other key.
std::unique_ptr<Clients::LocalApiClient> siblingClient(const Plix10::Services::Context& context,
                                                       const Settings::Settings& settings, const std::string& key);

// The request's query parameters sorted by name and URL-encoded.
std::string encodedQuery(const httplib::Request& request);

// Calls the settings-change notifier of the service context; its error is
// logged and does not change the caller's answer.
void notifySettingsChanged(const Plix10::Services::Context& context, const Settings::Settings& settings);

}  // namespace Trevo::Gui
