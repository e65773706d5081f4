// The platform's configuration commands for the agent itself: export,
// start report, template and import.
#include "nox/noxa/app/log_error.h"
#include "nox/noxa/app/logging_config.h"
#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"

namespace Nox::App {

using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

void ServiceApp::handleConfigRequest(const Bus::Config& command) {
  // The export comes before the first report, so a failed one reports only error and never
  // executing.
  auto exported = cnf_->AsByteArray();
  if (!exported) {
    logError(log_->Error(), "Не удалось выгрузить конфигурацию %s", exported.error());
    report(command, command.TaskID, "error", "Не удалось выгрузить конфигурацию: " + errorText(exported.error()));
    return;
  }
  report(command, command.TaskID, "executing");
  pause();
  Bus::Config answer;
  // Assigning through the base class copies just the common request fields, which address the
  // answer to the sender. The task ID is set separately below, and the command's own Config is not
  // carried over.
  static_cast<Bus::CommonRequest&>(answer) = command;
  answer.TaskID = command.TaskID;
  answer.Config = std::move(*exported);
  eb_->Publish(Topics::kAgentCloudConfigResponse, std::move(answer));
}

// Unlike the other commands here, this one sends no status reports and does not pause. Success and
// failure travel in the one answer, told apart by Status, and on error the version, application
// and result keep their defaults.
void ServiceApp::handleConfigReportRequest(const Bus::StartResponse& request) {
  auto exported = cnf_->AsByteArrayLite();
  Bus::StartResponse answer;
  static_cast<Bus::CommonRequest&>(answer) = request;
  answer.Operation = "config_export";
  if (!exported) {
    logError(log_->Error(), "Не удалось выгрузить конфигурацию %s", exported.error());
    answer.Status = "error";
    answer.Error = "Не удалось выгрузить конфигурацию: " + errorText(exported.error());
  } else {
    answer.AgentVersion = kAgentVersion;
    answer.Application = request.Application;
    answer.Status = "done";
    answer.Result = std::move(*exported);
  }
  eb_->Publish(Topics::kAgentCloudConfigReportResponse, std::move(answer));
}

// Runs the same sequence as handleConfigRequest: fetch first, then executing, the pause and the
// answer. The published template stands in for a done report.
void ServiceApp::handleTemplateRequest(const Bus::ConfigTemplate& command) {
  auto scheme = cnf_->GetScheme();
  if (!scheme) {
    logError(log_->Error(), "Не удалось выгрузить шаблон конфигурации %s", scheme.error());
    report(command, command.TaskID, "error", "Не удалось выгрузить шаблон конфигурации: " + errorText(scheme.error()));
    return;
  }
  report(command, command.TaskID, "executing");
  pause();
  Bus::ConfigTemplate answer;
  static_cast<Bus::CommonRequest&>(answer) = command;
  answer.TaskID = command.TaskID;
  answer.Template = std::move(*scheme);
  eb_->Publish(Topics::kAgentCloudTemplateResponse, std::move(answer));
}

void ServiceApp::handleConfigWrite(const Bus::Config& command) {
  report(command, command.TaskID, "executing");
  // The old settings must be taken before the import, or the port comparison below would compare
  // the new ones with themselves.
  const auto before = cnf_->GetSettings();
  // On failure the handler leaves before the logging settings are applied, so the logger stays as
  // it was.
  if (auto error = cnf_->FromByteArray(command.Config)) {
    pause();
    report(command, command.TaskID, "error", "Не удалось обновить конфигурацию: " + errorText(error));
    return;
  }
  const auto after = cnf_->GetSettings();
  // Takes effect on the running logger at once, unlike new ports, which are only noted in the log.
  applyLoggingConfig(*log_, after);
  // The servers keep their ports until the agent starts again.
  if (after.NOXAPort != before.NOXAPort || after.NOXUPort != before.NOXUPort)
    log_->Info().msg("Получены новые порты noxa_port и noxu_port");
  pause();
  // Sent last, so done means the import succeeded and the logging settings were applied.
  report(command, command.TaskID, "done");
}

}  // namespace Nox::App
