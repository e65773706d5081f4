#include "trevo/cmd/updater/api/routes.h"

#include <memory>
#include <mutex>
#include <optional>

#include <httplib.h>

#include "trevo/cmd/updater/api/program_file.h"
#include "trevo/cmd/updater/task_utils/cancel_tasks.h"
#include "trevo/pkg/clients/local_api_records.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/settings_broadcast.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/service_status.h"

namespace Trevo::Updater {

using httplib::Response;
using Server::ApiRequest;

namespace {

void InternalGetInfo(const ApiRequest&, Response& response) {
  const auto path = programPath();
  const auto hash = path ? fileHash(*path) : Plix10::Services::Result<std::string>(path.error());
  if (!hash) {
    Server::answerError(response, 500, Plix10::Services::errorText(hash.error()));
    return;
  }
  Server::answerJson(response, 200,
                     Clients::encode(Clients::ServiceVersion{kServiceVersion, std::nullopt, path->string(), *hash}));
}

void GetVersion(const ApiRequest&, Response& response) {
  const auto hash = programHash();
  if (!hash) {
    Server::answerError(response, 500, Plix10::Services::errorText(hash.error()));
    return;
  }
  Server::answerJson(response, 200, Clients::encode(Clients::ApiVersion{kServiceVersion, *hash}));
}

void GetServiceInfo(const ApiRequest&, Response& response) {
  const auto hash = programHash();
  if (!hash) {
    Server::answerError(response, 500, Plix10::Services::errorText(hash.error()));
    return;
  }
  const auto status = Shell::serviceInfoErrors().get();
  Server::answerJson(response, 200,
                     Clients::encode(Clients::ServiceInformation{kServiceVersion, *hash, status.cloudConnectionErr,
                                                                 status.lastTaskErr, status.failStatus}));
}

// The settings this server last handed to the watcher. A notice whose file
// holds the same settings changes nothing for the watcher; publishing it
// anyway would let a burst of notices from any local program overflow the
// watcher's one-record queue, which the watcher answers by restarting the
// service.
class PublishedSettings {
 public:
  void publishIfChanged(const Settings::Settings& settings) {
    std::lock_guard lock(mutex_);
    if (last_ && *last_ == settings) return;
    Settings::UpdateSettingsBroadcast().publish(settings);
    last_ = settings;
  }

 private:
  std::mutex mutex_;
  std::optional<Settings::Settings> last_;
};

void InternalSettingsChanged(PublishedSettings& published, const ApiRequest& request, Response& response) {
  // Answered at once: the watcher takes the published settings when the
  // cloud call in flight lets it. Waiting here for the cloud lock, which a
  // call holds through all its network retries, would let any local
  // program tie up the API with a few notices.
  Log::info("Пришло опевещение об изменениинастроек от " + request.clientAddress);
  auto settings = Settings::GetSettings(Service::settingsFileOf(request.context));
  if (!settings)
    throw Plix10::Services::Fault("Ошибка при чтении настроек по оповещению от другого сервиса - " +
                                  Plix10::Services::errorText(settings.error()));
  published.publishIfChanged(*settings);
  Server::answerJson(response, 200, Clients::encode(Clients::ApiError{}));
}

// Missing or not a number: the default.
int64_t queryNumber(const httplib::Request& http, const char* name, int64_t fallback) {
  if (!http.has_param(name)) return fallback;
  const auto value = parseInt64(http.get_param_value(name));
  return value ? *value : fallback;
}

}  // namespace

void GetTasks(const ApiRequest& request, Response& response) {
  const auto values = Service::serviceValues(request.context);
  if (!values || !values->storage) {
    Server::answerError(response, 500, "хранилище заданий недоступно");
    return;
  }
  Tasks::PaginationInfo page;
  page.offset = queryNumber(request.http, "offset", 0);
  page.limit = queryNumber(request.http, "limit", -1);
  // The storage shows the stored local readings with the zone's current
  // offset already.
  auto tasks = values->storage->GetTasksFullInfo(page);
  if (!tasks) {
    Server::answerError(response, 500, Plix10::Services::errorText(tasks.error()));
    return;
  }
  for (auto& task : *tasks) {
    const auto ctor = Tasks::GetTaskProcessorCtor(task.task.method);
    if (!ctor) continue;
    const auto processor = ctor(request.context);
    task.task.description = processor->TaskString(task.task.params).text;
    if (task.result) task.result->description = processor->ResultString(task.result->data).text;
  }
  Server::answerJson(response, 200,
                     Clients::encode(Tasks::ApiTasks{std::move(*tasks), page.offset, page.limit, page.count}));
}

void registerRoutes(Server::ApiServer& server, ProcessExit exit) {
  server.get("/api/v1/service_info", InternalGetInfo);
  server.get(
      "/api/v1/service_shutdown",
      [exit](const ApiRequest&, Response&) {
        Log::warn("Shutdown by command");
        exit(kShutdownStatus);
      },
      Server::Access::LoopbackOnly);
  // Its body is ignored.
  auto published = std::make_shared<PublishedSettings>();
  server.post(
      "/api/v1/settings_changed",
      [published](const ApiRequest& request, Response& response) {
        InternalSettingsChanged(*published, request, response);
      },
      Server::Access::LoopbackOnly, Server::kNoticeMaxBody);
  server.get("/api/v1/version", GetVersion);
  server.get("/api/v1/get_srv_info", GetServiceInfo);
  server.get("/api/v1/tasks", GetTasks);
  server.get("/api/v1/task_cancel", TaskCancel);
}

}  // namespace Trevo::Updater
