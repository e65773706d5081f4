// Registration and verification of applications with the platform: the
// requests of the gateway and of the agent itself, and the platform's
// answers, routed back to the gateway or completing the agent's own.
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/listener_decode.h"
#include "nox/noxa/client/mqtt/models/registration.h"
#include "nox/noxa/helpers/masking.h"

namespace Nox::Mqtt {

using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

// Sends one registration request and returns without waiting; the answer comes back through
// handlerTopicBusinessAppRegResponse.
void Listener::handleBusinessAppRegister(const Bus::BusinessApp& app) {
  // The nested braces build a list with a single application, which is why the answer handler
  // reads only the first result.
  Models::AppRegRequest request{{{app.ID, app.AppName, kAgentVendor, app.Version}}};
  auto payload = toJson(request);
  publishToCloud(agentTopic("zor.management", identity_.auid(), "register_app"), 2, payload,
                 Helpers::MaskText(payload));
}

void Listener::handleBusinessAppVerify(const Bus::BusinessApp& app) {
  Models::AppVerifyRequest request{{{app.AppUID, app.Secret}}};
  // The request carries the secret: never written to the log.
  publishToCloud(agentTopic("zor.management", identity_.auid(), "verify_app"), 2, toJson(request),
                 Helpers::MaskSecret("secret"));
}

// Routes a registration answer by its temporary id. An undecodable answer, a general error or an
// empty result publishes nothing, so a waiting retry loop carries on and asks again.
void Listener::handlerTopicBusinessAppRegResponse(Client&, const Message& message) {
  auto response = decodeLogged(message, &Models::appRegResponseFromJson);
  if (!response) return;
  if (!response->Error.empty()) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Общая ошибка регистрации приложения: %s", response->Error.c_str());
    return;
  }
  if (response->Result.empty()) {
    log_.Error().msg("Регистрация приложения на сервере не вернула результат");
    return;
  }
  const auto& result = response->Result.front();
  Bus::BusinessApp answer;
  answer.ID = result.TemporaryID;
  answer.AppUID = result.ID;
  auto logRefusal = [&] {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка регистрации приложения %s: %s", Helpers::MaskText(result.TemporaryID).c_str(),
                 result.Error.c_str());
  };
  // With the agent at "temp_1", a result for "temp_1" completes its own registration, while one
  // for "temp_9" goes to the gateway.
  if (result.TemporaryID == identity_.appUid()) {
    if (result.Error.empty()) {
      completeAgentRegistration(answer);
    } else {
      logRefusal();
      // A refused registration takes the same path as a refused verification, so the agent starts
      // over in both cases.
      eb_->Publish(Topics::kVerifyError, std::move(answer));
    }
    return;
  }
  if (!result.Error.empty()) {
    logRefusal();
    // The empty AppUID is what tells the gateway of the refusal; ID stays set so that it can see
    // which application was meant.
    answer.AppUID.clear();
  }
  eb_->Publish(Topics::kRegisterResponse, std::move(answer));
}

// Routes a verification answer by application id. Results for the agent's own id are kept off
// kVerifyResponse and end in kVerifyError or completeAgentVerification.
void Listener::handlerTopicBusinessAppVerifyResponse(Client&, const Message& message) {
  // Every answer that cannot be used still ends the gateway's wait.
  auto unusable = [this] { eb_->Publish(Topics::kVerifyResponse, Bus::BusinessApp{}); };
  auto response = decodeLogged(message, &Models::appVerifyResponseFromJson);
  if (!response) {
    unusable();
    return;
  }
  if (!response->Error.empty()) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Общая ошибка верификации приложения: %s", response->Error.c_str());
    unusable();
    return;
  }
  if (response->Result.empty()) {
    log_.Error().msg("Верификация приложения на сервере не вернула результат");
    unusable();
    return;
  }
  const auto& result = response->Result.front();
  Bus::BusinessApp answer;
  // The platform's application id goes into ID, not AppUID, unlike in the registration answer,
  // where ID holds the temporary one.
  answer.ID = result.AppUID;
  auto logRefusal = [&] {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка верификации приложения %s: %s", Helpers::MaskText(result.AppUID).c_str(),
                 result.Error.c_str());
  };
  // For another application, success and refusal are both published: Verify is set only on
  // success, and the reason for a refusal goes to the log alone.
  if (result.AppUID != identity_.appUid()) {
    if (result.Error.empty())
      answer.Verify = true;
    else
      logRefusal();
    eb_->Publish(Topics::kVerifyResponse, std::move(answer));
    return;
  }
  // Reached only for the agent's own id. The return matters: falling through would store
  // "verified" as true for a refused agent.
  if (!result.Error.empty()) {
    logRefusal();
    eb_->Publish(Topics::kVerifyError, std::move(answer));
    return;
  }
  completeAgentVerification();
}

}  // namespace Nox::Mqtt
