// The check every publisher on the shared session makes first: the session
// is up, and it carries the current token (renewed on the spot when not).
#pragma once

#include <functional>
#include <string>

#include "nox/noxa/client/mqtt/mqtt_client.h"
#include "nox/noxa/logger/logger.h"
#include "services/platform/error.h"

namespace Nox::Mqtt {

// "MQTT отключен" when the session is down ("who" names the caller in the
// warning); the token source's error unchanged; the failed update's error.
// A successful update is followed by the client's credentials notices.
Plix10::Services::Error checkTokenAndReconnect(Client& client,
                                               const std::function<Plix10::Services::Result<std::string>()>& token,
                                               const Logging::Logger& log, const char* who);

}  // namespace Nox::Mqtt
