#include "trevo/cmd/updater/service/updater_service.h"

#include <cstdlib>
#include <future>

#include "trevo/cmd/updater/api/program_file.h"
#include "trevo/cmd/updater/custom_tasks/service_control.h"
#include "trevo/cmd/updater/runner/process_tasks.h"
#include "trevo/cmd/updater/service/fault_guard.h"
#include "trevo/cmd/updater/service/settings_notifier.h"
#include "trevo/pkg/clients/cloud_api.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/settings_broadcast.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/memory_profile.h"
#include "trevo/pkg/storage/sqlite_storage.h"
#include "trevo/pkg/tasks/shared_processors.h"

namespace Trevo::Updater {

using Plix10::Services::Context;
using Plix10::Services::Error;

namespace {

constexpr const char* kServiceType = "updater";
constexpr const char* kTasksPath = "/updater/tasks";
constexpr const char* kStatPath = "/updater/stat";
constexpr auto kServerStopWait = std::chrono::seconds(5);

void joinIfRunning(std::thread& thread) {
  if (thread.joinable()) thread.join();
}

}  // namespace

UpdaterService::UpdaterService(UpdaterSetup setup) : setup_(std::move(setup)) {
  if (!setup_.exit) setup_.exit = [](int status) { std::_Exit(status); };
}

UpdaterService::~UpdaterService() {
  ctx_.cancel();
  joinIfRunning(runThread_);
  joinIfRunning(watcherThread_);
  joinIfRunning(runnerThread_);
  // The cloud workers run detached and end soon after the cancel; once the
  // program returns they would meet its static objects being destroyed, so
  // they get the same 5 s as the server. The watcher, which starts them, has
  // ended by now.
  wg_.waitFor(kServerStopWait);
}

Error UpdaterService::start() {
  db_ = Storage::NewSqlite3(setup_.dataDir / "updater_db.sqlite3", setup_.time);
  Trevo::Service::ServiceValues values{kServiceType,        db_, setup_.settingsFile, setup_.dataDir, setup_.logsDir,
                                       notifySettingsChange};
  ctx_ = Trevo::Service::newServiceContext(Context(), std::move(values));
  runThread_ = std::thread([this] { guarded([this] { run(); }); });
  return {};
}

Error UpdaterService::stop() {
  Log::info("Останавливаем сервис...");
  return {};
}

void UpdaterService::run() {
  Log::info("Старт сервиса...");
  auto settings = Settings::GetSettings(setup_.settingsFile);
  if (!settings)
    throw Plix10::Services::Fault("Ошибка при чтении файла настроек - " +
                                  Plix10::Services::errorText(settings.error()));
  Clients::logRefusedCloudAddress(settings->serverUrl);

  Tasks::registerSharedTaskProcessors();
  registerUpdaterTaskProcessors(setup_.commands);

  {
    std::lock_guard lock(serverMutex_);
    if (ctx_.done()) return;
    apiServer_ = std::make_unique<Server::ApiServer>(ctx_);
    // No run-time profiling group: nothing of the kind is offered.
    apiServer_->mountDebugApi("/api/debug");
    registerRoutes(*apiServer_, setup_.exit);
    auto bound = apiServer_->start("127.0.0.1", settings->updater.restPort);
    if (!bound) fatal(Plix10::Services::errorText(bound.error()));
    // The bound port, which differs from the setting only when that is 0.
    Log::info("Сервер запущен на http://127.0.0.1:" + std::to_string(*bound));
  }

  watcherThread_ = std::thread([this, initial = *settings] { guarded([&] { watchSettings(initial); }); });
  runnerThread_ = std::thread([this] { guarded([this] { ProcessTasks(ctx_, setup_.time); }); });
}

void UpdaterService::watchSettings(Settings::Settings initial) {
  auto queue = std::make_shared<Settings::SettingsQueue>(1);
  auto& broadcast = Settings::UpdateSettingsBroadcast();
  broadcast.subscribe(queue);
  bool hasToken = !initial.client.token.empty();
  if (hasToken) startCloudExchange();
  while (true) {
    auto next = queue->take(ctx_);
    if (ctx_.done()) {
      // The cloud context ends with this one; its workers are waited
      // for when the service goes.
      broadcast.unsubscribe(queue);
      return;
    }
    if (!next) break;
    const bool nextHasToken = !next->client.token.empty();
    if (nextHasToken && !hasToken) {
      stopCloudExchange();
      startCloudExchange();
    } else if (!nextHasToken && hasToken) {
      stopCloudExchange();
    }
    hasToken = nextHasToken;
  }
  Log::error("Ошибка получения оповещения из очереди изменения настроек");
  Shell::SaveMemoryProfile(kServiceType, setup_.logsDir, setup_.time);
  throw Plix10::Services::Fault("Рестартуем");
}

void UpdaterService::startCloudExchange() {
  cloud_ = Context::withCancel(ctx_);
  Clients::ExchangeSetup exchange;
  exchange.cloud = setup_.cloud;
  exchange.serviceVersion = kServiceVersion;
  if (auto hash = programHash()) exchange.executableHash = *hash;
  Clients::QueryTasks(wg_, *cloud_, kTasksPath, exchange);
  Clients::SendTasksResults(wg_, *cloud_, kTasksPath, exchange);
  Clients::SendStat(wg_, *cloud_, kStatPath, exchange);
}

void UpdaterService::stopCloudExchange() {
  if (cloud_) {
    cloud_->cancel();
    cloud_.reset();
  }
  wg_.wait();
}

void UpdaterService::shutdown() {
  {
    std::lock_guard lock(serverMutex_);
    if (apiServer_) {
      // The frame's stop waits for every open request without a limit;
      // it goes on in a thread of its own, and the process ends after
      // 5 s whatever it still serves.
      auto server = std::shared_ptr<Server::ApiServer>(std::move(apiServer_));
      auto stopped = std::async(std::launch::async, [server] { server->stop(); }).share();
      if (stopped.wait_for(kServerStopWait) != std::future_status::ready)
        std::thread([stopped] { stopped.wait(); }).detach();
    }
  }
  ctx_.cancel();
  Log::info("Сервис остановлен...");
  Log::closeLogger();
}

}  // namespace Trevo::Updater
