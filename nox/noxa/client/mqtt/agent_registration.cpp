// The agent's own application: registration, verification, the start
// report once per verification, and starting over after a refusal.
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/listener.h"
#include "nox/noxa/helpers/masking.h"
#include "services/platform/go_format.h"

namespace Nox::Mqtt {

using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

namespace {

// How long handleBusinessAppErrorRegister waits before it asks the platform again.
constexpr std::chrono::seconds kPauseAfterRefusal{300};

// An id the platform has not yet replaced: "temp_1" matches, while "A7" and the shorter "temp" do
// not.
bool isTemporary(const std::string& appUid) { return appUid.size() >= 5 && appUid.compare(0, 5, "temp_") == 0; }

}  // namespace

// Picks the next step from the agent's id and the stored "verified" flag. No id means nothing to
// do, a temporary id asks for registration, and a permanent one leads either straight to the start
// report or to verification. The registration branch returns early because verification needs the
// permanent id, and completeAgentRegistration requests it once that id has arrived.
void Listener::RegisterAndVerify() {
  const auto appUid = identity_.appUid();
  if (appUid.empty()) return;
  if (isTemporary(appUid)) {
    Bus::BusinessApp app;
    app.ID = appUid;
    app.AppName = kAgentAppName;
    app.Version = kAgentAppVersion;
    eb_->Publish(Topics::kRegisterRetryRequest, std::move(app));
    return;
  }
  Bus::CallOptions<Bus::Param> options;
  // Other parameter answers share the response topic; without this filter an answer for "appuid"
  // could be taken for the flag.
  options.accept = [](const Bus::Param& answer) { return answer.Key == "verified"; };
  auto answer = eb_->CallWithResponse(Topics::kParamRequest, Topics::kParamResponse,
                                      std::function<Bus::Param(const std::string&)>([](const std::string&) {
                                        return Bus::Param{"verified", {}};
                                      }),
                                      Topics::kCallTimeout, options);
  // A missing answer is logged but does not stop the flow: it counts as not verified, so the agent
  // asks the platform again.
  if (!answer) log_.Error().err(answer.error()).msg("Не удалось получить ответ от хранилища ключей");
  // The type check comes first because asBool throws on a string, array or object. A null or
  // non-boolean value therefore also leads to verification.
  if (answer && answer->Value.isBool() && answer->Value.asBool()) {
    SendStartReport();
    return;
  }
  Bus::BusinessApp app;
  app.AppUID = appUid;
  app.Secret = identity_.auid();
  eb_->Publish(Topics::kVerifyRetryRequest, std::move(app));
}

// Sends the report once per verification, though both RegisterAndVerify and
// completeAgentVerification call it.
void Listener::SendStartReport() {
  // Held across the check, the publication and the flag update, so two concurrent callers cannot
  // both find the flag clear and send two reports.
  std::lock_guard lock(startReportMu_);
  if (startReportSent_) {
    log_.Debug().msg("Стартовый отчет уже был отправлен, пропускаем дублирование");
    return;
  }
  log_.Debug().msg("Отправка стартового отчета");
  Bus::StartResponse report;
  report.Service = "zor.config";
  report.TaskName = "report";
  report.Application = {identity_.appUid(), kAgentAppName, kAgentVendor, kAgentAppVersion};
  eb_->Publish(Topics::kCloudAgentConfigReportRequest, std::move(report));
  startReportSent_ = true;
}

// Called after a refusal, so that the next successful verification reports again instead of being
// skipped as a duplicate.
void Listener::ResetStartReportFlag() {
  std::lock_guard lock(startReportMu_);
  startReportSent_ = false;
  log_.Debug().msg("Флаг стартового отчета сброшен");
}

// Announces the agent and the connected verified applications in one message. An agent without a
// permanent id sends nothing, not even for the others.
void Listener::notifyAboutVerifiedApps() {
  log_.Info().msg("Поиск верифицированных приложений для отправки уведомлений");
  const auto appUid = identity_.appUid();
  if (appUid.empty()) {
    log_.Info().msg("AppUID агента не найден, уведомления об инициализации не отправляются");
    return;
  }
  if (isTemporary(appUid)) {
    log_.Info().msg("AppUID агента - временный, уведомления об инициализации не отправляются");
    return;
  }
  Bus::BusinessApp agent;
  agent.AppUID = appUid;
  agent.AppName = kAgentAppName;
  agent.Version = kAgentAppVersion;
  agent.Verify = true;
  std::vector<Bus::BusinessApp> apps{agent};
  auto connected = eb_->CallWithResponse(
      Topics::kConnectedVerifiedRequest, Topics::kConnectedVerifiedResponse,
      std::function<Bus::CommonRequest(const std::string&)>([](const std::string&) { return Bus::CommonRequest{}; }),
      Topics::kCallTimeout);
  // Failure to get the list only shortens it: the agent's own record is already in apps, so the
  // notice still goes out with one entry.
  if (!connected)
    log_.Warn()
        .err(connected.error())
        .msg(
            "Не удалось получить список подключенных верифицированных приложений, отправляем уведомление только об "
            "агенте");
  else
    apps.insert(apps.end(), connected->begin(), connected->end());
  if (auto entry = log_.Debug(); entry.enabled())
    entry.msgf("Отправка уведомлений об инициализации для %d приложений", static_cast<int>(apps.size()));
  // The move comes after the debug entry, which still needs the size of the list.
  eb_->Publish(Topics::kConnInitRequest, std::move(apps));
}

// Starts the agent over after a refusal: clear both marks of verification, renew the token and
// connection, wait 300 s, then go through RegisterAndVerify again. If the token or reconnect step
// fails, it ends there without the pause or the new attempt.
void Listener::handleBusinessAppErrorRegister(const Bus::BusinessApp&) {
  ResetStartReportFlag();
  // Stored before the pause, so that a start of the listener during those 300 s reads false and
  // does not take the agent for verified.
  eb_->Publish(Topics::kParamWrite, Bus::Param{"verified", false});
  if (auto error = CheckTokenAndReconnect()) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка обновления токена/переподключения: %s", errorText(error).c_str());
    return;
  }
  // The agent's stop does not cut the pause short; the listener's end does.
  if (!options_.time->sleep(kPauseAfterRefusal, life_)) return;
  // With "verified" now false, a permanent id takes the verification branch, while a temporary one
  // is registered again.
  RegisterAndVerify();
}

// Takes over the id the platform assigned, has statistics sent under it, and only then requests
// verification. The caller, the handler of the platform's answer, is held for up to 90 s while the
// acknowledgement is awaited.
void Listener::completeAgentRegistration(const Bus::BusinessApp& answer) {
  // Must precede the statistics exchange and the verification: the platform's verification answer
  // is recognised as the agent's own by comparing it with this id.
  identity_.setAppUid(answer.AppUID);
  eb_->Publish(Topics::kParamWrite, Bus::Param{"appuid", answer.AppUID});
  log_.Debug().msg("Триггер немедленной отправки статистики (с ожиданием подтверждения)");
  // The acknowledgement comes from the sender's own task and carries no
  // call id: one such exchange waits at a time.
  Bus::CallOptions<Bus::IDRequest> options;
  options.serialise = true;
  auto ack = eb_->CallWithResponse(Topics::kStatisticsWrite, Topics::kStatisticsAck,
                                   std::function<Bus::IDRequest(const std::string&)>(
                                       [&](const std::string&) { return Bus::IDRequest{answer.AppUID}; }),
                                   Topics::kStatisticsAckTimeout, options);
  // Only a warning: a lost acknowledgement delays verification by the timeout but does not prevent
  // it.
  if (!ack) {
    if (auto entry = log_.Warn(); entry.enabled())
      entry.msgf("Не дождались подтверждения отправки статистики за %s: %s. Продолжаем верификацию.",
                 Plix10::Services::formatDuration(Topics::kStatisticsAckTimeout).c_str(),
                 errorText(ack.error()).c_str());
  } else {
    log_.Debug().msg("Подтверждение отправки статистики получено, продолжаем верификацию");
  }
  Bus::BusinessApp verify;
  verify.AppUID = answer.AppUID;
  // The agent proves itself with its AUID, where other applications supply a secret of their own.
  verify.Secret = identity_.auid();
  eb_->Publish(Topics::kVerifyRetryRequest, std::move(verify));
}

// Records the success, reconnects with the will in place and sends the start report. A failed
// token or reconnect is logged only; the stored flag stays true and the report is still published.
void Listener::completeAgentVerification() {
  eb_->Publish(Topics::kParamWrite, Bus::Param{"verified", true});
  log_.Info().msg("Верификация успешна: включаем LWT и перезапускаем MQTT-клиент");
  // Has to come before UpdateCredentials: MQTT passes the will to the broker in the connect
  // packet, so it takes effect with the next connection and not on the current one.
  client_.SetConnectionBreakWill(identity_.auid());
  auto token = identity_.token();
  if (!token) {
    log_.Error().err(token.error()).msg("Не удалось получить токен для переподключения MQTT после верификации");
  } else if (auto error = client_.UpdateCredentials(*token)) {
    // A successful update restores the subscriptions through the client's notice.
    log_.Error().err(error).msg("Ошибка переподключения MQTT после установки LWT");
  }
  // Placed after the reconnect attempt, and does nothing if the report has already gone out since
  // the last reset.
  SendStartReport();
}

}  // namespace Nox::Mqtt
