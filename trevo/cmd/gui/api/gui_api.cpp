/*
 * Puts the API's route groups onto one server, handing the caller's options to those groups that
 * take them.
 */
#include "trevo/cmd/gui/api/gui_api.h"

#include "trevo/cmd/gui/api/api_routes.h"

namespace Trevo::Gui {

void mountGuiApi(Server::ApiServer& server, GuiApiOptions options) {
  mountServiceRoutes(server, options);
  mountConfigRoutes(server);
  mountTaskRoutes(server);
  mountConnectionRoutes(server, options);
  mountServiceInfoRoute(server, options);
  mountLoginRoutes(server, options);
}

}  // namespace Trevo::Gui
