// What the agent's components publish on the bus for the platform: task
// statuses, the exported configuration and template, the start report.
#include "nox/noxa/client/mqtt/listener.h"
#include "nox/noxa/helpers/masking.h"
#include "services/platform/json_reader.h"

namespace Nox::Mqtt {

using Plix10::Services::errorText;

namespace {

// A result that is not JSON cannot be written into the status.
bool validResult(const std::string& result, const Logging::Logger& log) {
  if (result.empty()) return true;
  auto parsed = Plix10::Services::parseJsonStrict(result);
  if (parsed) return true;
  if (auto entry = log.Error(); entry.enabled())
    entry.msgf("Ошибка сериализации данных: %s", errorText(parsed.error()).c_str());
  return false;
}

Bus::TaskStatus done(const std::string& taskId, const std::string& result) {
  Bus::TaskStatus status;
  status.TaskType = "status_update";
  status.TaskID = taskId;
  status.Status = "done";
  status.Result = result;
  return status;
}

}  // namespace

void Listener::handleConfigResponse(const Bus::Config& config) {
  if (!validResult(config.Config, log_)) return;
  // The exported configuration is not written to the log.
  publishToCloud(agentTopic("zor.config", identity_.auid(), "config_export"), 1,
                 toJson(done(config.TaskID, config.Config)), {});
}

void Listener::handleTemplateResponse(const Bus::ConfigTemplate& configTemplate) {
  if (!validResult(configTemplate.Template, log_)) return;
  auto payload = toJson(done(configTemplate.TaskID, configTemplate.Template));
  publishToCloud(agentTopic("zor.config", identity_.auid(), "config_template_export"), 1, payload,
                 Helpers::MaskText(payload));
}

void Listener::handleConfigReportResponse(const Bus::StartResponse& report) {
  if (!validResult(report.Result, log_)) return;
  publishToCloud(agentTopic(report.Service, identity_.auid(), report.TaskName), 1, toJson(report), {});
}

void Listener::handleStatusUpdate(const Bus::TaskStatus& status) {
  if (!validResult(status.Result, log_)) return;
  auto payload = toJson(status);
  publishToCloud(agentTopic(status.Service, identity_.auid(), status.TaskName), 1, payload, Helpers::MaskText(payload));
}

}  // namespace Nox::Mqtt
