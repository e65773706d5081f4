// The notice to the platform that the agent and its connected applications
// go offline. Every step waits at most one bus exchange; a failure is
// logged and the stop goes on.
#include "nox/noxa/app/log_error.h"
#include "nox/noxa/app/service_app.h"
#include "nox/noxa/app/store_params.h"
#include "nox/noxa/bus/topics.h"

namespace Nox::App {

namespace Topics = Bus::Topics;

// Each check that fails ends the method early, and only a missing list of applications is
// tolerated. stop calls it before cancelling the context, because the cloud link must still be
// running to send the notice.
void ServiceApp::sendShutdownNotifications() {
  // The local shared pointer keeps the bus alive through all the exchanges below. It is null until
  // Run has set the bus up.
  const auto running = bus();
  if (!running) return;
  auto& eb = *running;
  log_->Info().msg("Подготовка уведомления об отключении агента: проверка статуса верификации");
  auto verified = readStoreParam(eb, "verified");
  if (!verified) {
    logError(log_->Error(), "Не удалось получить статус верификации агента: %s", verified.error());
    return;
  }
  // The type is checked first: a stored string "true" does not count as verified, and asBool would
  // throw on it.
  if (!verified->isBool() || !verified->asBool()) {
    log_->Info().msg("Агент не верифицирован, уведомление об отключении не отправляется");
    return;
  }
  auto appUid = readStoreParam(eb, "appuid");
  if (!appUid) {
    logError(log_->Error(), "Не удалось получить AppUID агента: %s", appUid.error());
    return;
  }
  // A parameter that was never stored reads back as an empty string, so this also covers an agent
  // without an identifier.
  if (!appUid->isString() || appUid->asString().empty()) {
    log_->Info().msg("AppUID агента не найден, уведомление об отключении не отправляется");
    return;
  }
  if (appUid->asString().starts_with("temp_")) {
    log_->Info().msg("AppUID агента - временный, уведомление об отключении не отправляется");
    return;
  }
  // The agent goes first, and the connected applications are appended after it.
  std::vector<Bus::BusinessApp> apps{{{}, {}, appUid->asString(), kAgentAppName, true, kAgentVersion, {}}};
  auto connected = eb.CallWithResponse(
      Topics::kConnectedVerifiedRequest, Topics::kConnectedVerifiedResponse,
      std::function<Bus::CommonRequest(const std::string&)>([](const std::string&) { return Bus::CommonRequest{}; }),
      Topics::kCallTimeout);
  // The agent's own entry is enough for a notice, so this failure does not return.
  if (!connected) {
    logError(log_->Warn(),
             "Не удалось получить список подключенных верифицированных приложений, отправляем уведомление только "
             "об агенте: %s",
             connected.error());
  } else {
    apps.insert(apps.end(), connected->begin(), connected->end());
  }
  if (auto entry = log_->Debug(); entry.enabled())
    entry.msgf("Отправка уведомления об отключении агента для %d приложений", static_cast<int>(apps.size()));
  // The answer comes from the cloud link's handler and carries no call id.
  Bus::CallOptions<bool> serialised;
  // With no call id to match, overlapping exchanges on these topics could take each other's
  // answers.
  serialised.serialise = true;
  auto sent = eb.CallWithResponse(
      Topics::kConnCloseRequest, Topics::kConnCloseResponse,
      std::function<std::vector<Bus::BusinessApp>(const std::string&)>([&](const std::string&) { return apps; }),
      Topics::kCallTimeout, serialised);
  // Only the arrival of an answer counts; its value is not looked at.
  if (!sent) logError(log_->Warn(), "Не дождались подтверждения отправки уведомления об отключении: %s", sent.error());
}

}  // namespace Nox::App
