// The platform's commands: configuration export, import and template
// export, and update pushes. Each is stored as a task, acknowledged with
// "accepted" and handed to the store handlers over the bus; a command that
// cannot be read is only logged, so the platform sees no "accepted".
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/listener_decode.h"
#include "nox/noxa/client/mqtt/models/task_request.h"
#include "nox/noxa/client/mqtt/models/update_push.h"
#include "nox/noxa/client/mqtt/topic_components.h"
#include "nox/noxa/helpers/masking.h"

namespace Nox::Mqtt {

using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

namespace {

constexpr int kConfigTaskType = 1;
constexpr int kTemplateTaskType = 2;

Bus::TaskStatus accepted(const std::string& appId, const TopicComponents& topic, const std::string& taskId) {
  Bus::TaskStatus status;
  status.AppID = appId;
  status.Service = topic.service;
  status.TaskName = topic.operation;
  status.TaskType = "status_update";
  status.TaskID = taskId;
  status.Status = "accepted";
  return status;
}

}  // namespace

void Listener::handlerTopicGetConfig(Client&, const Message& message) {
  handleConfigCommand(message, ConfigCommand::Export);
}

void Listener::handlerTopicSetConfig(Client&, const Message& message) {
  handleConfigCommand(message, ConfigCommand::Import);
}

void Listener::handlerTopicGetConfigTemplate(Client&, const Message& message) {
  handleConfigCommand(message, ConfigCommand::Template);
}

void Listener::handleConfigCommand(const Message& message, ConfigCommand kind) {
  const bool isTemplate = kind == ConfigCommand::Template;
  const auto maskedTopic = Helpers::MaskTopic(message.topic);
  // The template's lines name the topic; the export's and import's do not.
  auto logFailure = [&](const char* templateFormat, const char* format, const Plix10::Services::Error& error) {
    if (auto entry = log_.Error(); entry.enabled()) {
      if (isTemplate)
        entry.msgf(templateFormat, maskedTopic.c_str(), errorText(error).c_str());
      else
        entry.msgf(format, errorText(error).c_str());
    }
  };
  auto request = Models::taskRequestFromJson(message.payload);
  if (!request) {
    logFailure("Ошибка десериализации для %s: %s", "Ошибка десериализации: %s", request.error());
    return;
  }
  if (auto entry = log_.Debug(); entry.enabled()) {
    const auto payload = Helpers::MaskText(message.payload);
    if (isTemplate)
      entry.msgf("Обработано сообщение для %s: %s", maskedTopic.c_str(), payload.c_str());
    else
      entry.msgf("Обработано сообщение: %s", payload.c_str());
  }
  auto topic = extractComponents(message.topic);
  if (!topic) {
    logFailure("Ошибка разбора топика для %s: %s", "Ошибка разбора: %s", topic.error());
    return;
  }
  if (auto entry = log_.Debug(); entry.enabled())
    entry.msgf("Сохранение задания в хранилище %s", request->Task.c_str());

  Bus::Task task;
  task.ID = request->Task;
  task.Status = "accepted";
  task.TaskType = isTemplate ? kTemplateTaskType : kConfigTaskType;
  task.Data = message.payload;
  eb_->Publish(Topics::kTaskWrite, std::move(task));
  // Delivered synchronously: "accepted" is on the wire before the work is asked for.
  eb_->Publish(Topics::kTaskStatusReport, accepted(request->AppUID, *topic, request->Task));

  if (isTemplate) {
    Bus::ConfigTemplate ask;
    static_cast<Bus::CommonRequest&>(ask) = {request->AppUID, topic->service, topic->operation};
    ask.TaskID = request->Task;
    ask.AUID = topic->auid;
    eb_->Publish(Topics::kCloudAgentTemplateRequest, std::move(ask));
    return;
  }
  Bus::Config ask;
  static_cast<Bus::CommonRequest&>(ask) = {request->AppUID, topic->service, topic->operation};
  ask.TaskID = request->Task;
  ask.AUID = topic->auid;
  if (kind == ConfigCommand::Export) {
    eb_->Publish(Topics::kCloudAgentConfigRequest, std::move(ask));
    return;
  }
  ask.Config = request->Params;
  // The agent's own configuration, or a business application's (pushed to
  // it by the gateway). A command that names no application is never the
  // agent's own, not even while the agent has no id of its own yet.
  const bool forAgent = !request->AppUID.empty() && request->AppUID == identity_.appUid();
  eb_->Publish(forAgent ? Topics::kCloudAgentConfigWrite : Topics::kCloudAppConfigWrite, std::move(ask));
}

void Listener::handlerTopicBusinessAppUpdate(Client&, const Message& message) {
  auto push = decodeLogged(message, &Models::appUpdateResponseFromJson);
  if (!push) return;
  if (!push->Params) {
    log_.Error().msg("Неверные данные обновления от сервера");
    return;
  }
  auto topic = extractComponents(message.topic);
  if (!topic) {
    if (auto entry = log_.Error(); entry.enabled())
      entry.msgf("Ошибка разбора топика для %s: %s", Helpers::MaskTopic(message.topic).c_str(),
                 errorText(topic.error()).c_str());
    return;
  }
  const auto& params = *push->Params;
  eb_->Publish(Topics::kTaskStatusReport, accepted(params.AppUID, *topic, params.OperationID));
  Bus::Update update;
  static_cast<Bus::CommonRequest&>(update) = {params.AppUID, topic->service, topic->operation};
  update.OperationID = params.OperationID;
  update.Data = message.payload;
  eb_->Publish(Topics::kUpdateWrite, std::move(update));
}

}  // namespace Nox::Mqtt
