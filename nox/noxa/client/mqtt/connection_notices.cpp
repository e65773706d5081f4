// The notices that tell the platform which applications connected to the
// agent or left it, and the platform's answers to them.
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/listener.h"
#include "nox/noxa/client/mqtt/models/connection_notice.h"
#include "nox/noxa/helpers/agent_helpers.h"
#include "nox/noxa/helpers/masking.h"
#include "services/platform/random.h"

namespace Nox::Mqtt {

using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

namespace {

// These names end up as the operation part of the topic the notice is published to.
constexpr const char* kConnectionInit = "connection_init";
constexpr const char* kConnectionStop = "connection_stop";

}  // namespace

void Listener::handleBusinessAppConnectionInit(const std::vector<Bus::BusinessApp>& apps) {
  sendBusinessAppConnection(kConnectionInit, apps);
}

// Returns without waiting for the platform. Its answer arrives later in
// handlerTopicBusinessAppConnectionStopResponse, which tells the bus.
void Listener::handleBusinessAppConnectionStop(const std::vector<Bus::BusinessApp>& apps) {
  sendBusinessAppConnection(kConnectionStop, apps);
}

// Builds one notice for the whole list: id, name and version come from each application, while
// vendor, system and device fields are the same for all of them. An empty list still sends a
// notice, with no applications in it.
void Listener::sendBusinessAppConnection(const char* operation, const std::vector<Bus::BusinessApp>& apps) {
  // Runs before anything is built: on an error the notice is logged and dropped, not kept for
  // later.
  if (auto error = CheckTokenAndReconnect()) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка обновления токена/переподключения: %s", errorText(error).c_str());
    return;
  }
  // Read afresh for every notice; without it the system fields stay empty.
  SoftStats::OsInfo os;
  if (auto read = options_.readOs(); read)
    os = *read;
  else
    log_.Error().err(read.error()).msg("Не удалось получить информацию об операционной системе");

  Models::AppConnectionInitRequest notice;
  for (const auto& app : apps) {
    Models::ApplicationConnectionInit entry;
    entry.AppUID = app.AppUID;
    entry.Name = app.AppName;
    entry.Vendor = kAgentVendor;
    entry.Version = app.Version;
    entry.OsFamily = os.Type;
    entry.OsVersion = os.Version;
    entry.OsBuildNumber = os.BuildNumber;
    entry.OsDistro = os.Name;
    entry.DevicePlatform = "desktop";
    entry.DeviceArch = os.Architecture;
    notice.Applications.push_back(std::move(entry));
  }
  // One fresh id per notice, not per application: two applications in the same list share it,
  // while an init and a stop notice get different ones.
  notice.ExternalID = Plix10::Services::uuidV4();
  notice.AgentVersion = kAgentAppVersion;
  notice.DeviceTimezone = Helpers::GetLocalTimezone();
  auto payload = toJson(notice);
  // The masked copy is passed beside the raw payload; the platform receives the raw one.
  publishToCloud(agentTopic("zor.update", identity_.auid(), operation), 2, payload, Helpers::MaskText(payload));
}

// Reads the answer in stages: unreadable text or a general error ends it early, otherwise each
// application gets its own line. An answer with G1 fine and G2 carrying an error logs one success
// and one error. The outcome only reaches the log; nothing is returned to the caller.
void Listener::processBusinessAppConnectionResponse(const Message& message) {
  auto response = Models::appConnectionInitResponseFromJson(message.payload);
  if (!response) {
    log_.Error().err(response.error()).msg("Ошибка при парсинге ответа на уведомление");
    return;
  }
  if (auto entry = log_.Debug(); entry.enabled())
    entry.msgf("Обработано сообщение для %s: %s", Helpers::MaskTopic(message.topic).c_str(),
               Helpers::MaskText(message.payload).c_str());
  // A general error covers the whole notice, so per-application results and the external id are
  // not looked at.
  if (!response->Error.empty()) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Общая ошибка в ответе на уведомление: %s", response->Error.c_str());
    return;
  }
  for (const auto& result : response->Result) {
    const auto appUid = Helpers::MaskText(result.AppUID);
    if (!result.Error.empty()) {
      if (auto entry = log_.Error(); entry.enabled())
        entry.msgf("Ошибка в уведомлении для приложения %s: %s", appUid.c_str(), result.Error.c_str());
    } else if (auto entry = log_.Info(); entry.enabled()) {
      entry.msgf("Успешное уведомление для приложения %s", appUid.c_str());
    }
  }
  // The echoed id is logged, not matched against the one that was sent.
  if (!response->ExternalID.empty()) {
    if (auto entry = log_.Debug(); entry.enabled()) entry.msgf("External ID ответа: %s", response->ExternalID.c_str());
  }
}

// Unlike the stop answer, this one is not announced on the bus.
void Listener::handlerTopicBusinessAppConnectionInitResponse(Client&, const Message& message) {
  processBusinessAppConnectionResponse(message);
}

void Listener::handlerTopicBusinessAppConnectionStopResponse(Client&, const Message& message) {
  // Returns normally even for an unreadable or refused answer, so the publish below is reached in
  // those cases too.
  processBusinessAppConnectionResponse(message);
  // The agent's shutdown waits for this, whatever the answer said.
  eb_->Publish(Topics::kConnCloseResponse, true);
}

}  // namespace Nox::Mqtt
