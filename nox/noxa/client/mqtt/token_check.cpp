/*
 * Compares the token source's current value with the password the client's session was set up
 * with, and updates the client only when the two differ.
 */
#include "nox/noxa/client/mqtt/token_check.h"

namespace Nox::Mqtt {

using Plix10::Services::errorText;

Plix10::Services::Error checkTokenAndReconnect(Client& client,
                                               const std::function<Plix10::Services::Result<std::string>()>& token,
                                               const Logging::Logger& log, const char* who) {
  // Checked before token() is called, so a session that is down neither asks the token source nor
  // reaches UpdateCredentials.
  if (!client.IsConnected()) {
    if (auto entry = log.Warn(); entry.enabled())
      entry.msgf("MQTT отключен (сон/переподключение): %s реконнект отменен", who);
    return Plix10::Services::newError("MQTT отключен");
  }
  auto current = token();
  if (!current) return current.error();
  if (*current != client.sessionOptions().password) {
    if (auto error = client.UpdateCredentials(*current)) {
      if (auto entry = log.Error(); entry.enabled()) entry.msgf("❌ Ошибка подключения: %s", errorText(error).c_str());
      return error;
    }
  }
  return {};
}

}  // namespace Nox::Mqtt
