// The route groups of the web-GUI API, mounted in the order of the API's
// route table.
#pragma once

#include "trevo/cmd/gui/api/gui_api.h"

namespace Trevo::Gui {

// /service_info, /service_shutdown, /settings_changed, /version,
// /versions, /info.
void mountServiceRoutes(Server::ApiServer& server, const GuiApiOptions& options);
// GET and POST /config.
void mountConfigRoutes(Server::ApiServer& server);
// /tasks/{service} and /task_cancel/{service}.
void mountTaskRoutes(Server::ApiServer& server);
// /check_server_connection and /server_ping.
void mountConnectionRoutes(Server::ApiServer& server, const GuiApiOptions& options);
// /get_srvs_infos.
void mountServiceInfoRoute(Server::ApiServer& server, const GuiApiOptions& options);
// /login and /logout.
void mountLoginRoutes(Server::ApiServer& server, const GuiApiOptions& options);

}  // namespace Trevo::Gui
