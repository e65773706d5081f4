/*
 * Runs the web GUI as a service. start builds the context and hands run to a thread; run reads the
 * settings, sets up the HTTP server and publishes it with its port under the mutex. shutdown joins
 * that thread before it takes the server out and stops it, so it has to follow start and stop. A
 * failure in run ends the whole process, because start has already returned success and nobody is
 * left to take an error.
 */
#include "trevo/cmd/gui/gui_service.h"

#include <chrono>
#include <cstdio>
#include <future>

#include "services/crash/crash_settings.h"
#include "trevo/cmd/gui/api/file_server.h"
#include "trevo/cmd/gui/api/remote_access.h"
#include "trevo/pkg/clients/cloud_api.h"
#include "trevo/pkg/clients/rest_client.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/settings/settings_file.h"

namespace Trevo::Gui {
using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::errorText;

namespace {

// Bounds both the sending of a crash report and the wait for open requests; the warning in
// shutdown spells out the 5 seconds and has to change with it.
constexpr auto kShutdownWait = std::chrono::seconds(5);

// Called on the start thread while the main thread may be busy in the host. _Exit runs no
// destructors or exit handlers, so the log has to be closed by hand first.
[[noreturn]] void reportAndEnd(const std::string& fault, const std::string& stack) {
  reportFault(fault, stack);
  Log::closeLogger();
  // Whoever started the program learns why it stopped without the log.
  std::fprintf(stderr, "%s\n", fault.c_str());
  std::_Exit(1);
}

}  // namespace

void reportFault(const std::string& fault, const std::string& stack) {
  // Comes before the reporter, so the fault is in the log even if the report does not leave in
  // time.
  if (Log::enabled(Log::Level::Error)) Log::error(fault + ":" + stack);
  auto reporter = Plix10::Services::processReporter();
  reporter->capture({fault, stack, {{"stack", stack}}});
  reporter->flush(kShutdownWait);
}

Service::SettingsChangeNotify siblingNotifier() {
  return [](const Settings::Settings& s, const Context& context) -> Error {
    // Both calls are finished before either error is looked at, so a failing update service does
    // not keep the notice from the agent.
    const auto updater = Clients::NewUpdaterRestClient(context, s.updater.restPort)->Post("/settings_changed", "");
    const auto agent = Clients::NewAgentRestClient(context, s.agent.restPort)->Post("/settings_changed", "");
    return updater.error ? updater.error : agent.error;
  };
}

GuiService::GuiService(GuiFolders folders, GuiApiOptions api) : folders_(std::move(folders)), api_(std::move(api)) {}

// Destroying a joinable std::thread would terminate the program, so the thread is joined here when
// shutdown was not called.
GuiService::~GuiService() {
  if (runTask_.joinable()) runTask_.join();
}

Error GuiService::start() {
  Trevo::Service::ServiceValues values;
  values.serviceType = "gui";
  values.settingsFile = folders_.settingsFile;
  values.dataDir = folders_.dataDir;
  values.logsDir = folders_.logsDir;
  values.settingsChangeNotify = siblingNotifier();
  // Set before the thread is created, since run reads it without the lock.
  ctx_ = Trevo::Service::newServiceContext(Context(), std::move(values));
  runTask_ = std::thread([this] {
    try {
      run();
    } catch (const Plix10::Services::Fault& fault) {
      reportAndEnd(fault.text(), fault.stack());
    } catch (const std::exception& fault) {
      reportAndEnd(fault.what(), Plix10::Services::currentStack());
    }
  });
  return nullptr;
}

void GuiService::run() {
  Log::info("Старт сервиса...");
  auto settings = Settings::GetSettings(folders_.settingsFile);
  if (!settings) throw Plix10::Services::Fault("Ошибка при чтении файла настроек - " + errorText(settings.error()));
  Clients::logRefusedCloudAddress(settings->serverUrl);

  // The access check and the routes are in place before the server starts, so no request can
  // arrive ahead of them.
  auto server = std::make_unique<Server::ApiServer>(ctx_);
  server->setApiAccessCheck(remoteAccessCheck(folders_.dataDir));
  mountGuiApi(*server, api_);
  FileServer(*server, "/", folders_.staticDir);

  // Every interface: a browser on another machine may administer the
  // installation, under the remote-access rule.
  auto bound = server->start("0.0.0.0", settings->gui.restPort);
  if (!bound) {
    Log::write(Log::Level::Fatal, errorText(bound.error()));
    Log::closeLogger();
    std::_Exit(1);
  }
  if (Log::enabled(Log::Level::Info)) Log::info("Сервер запущен на http://0.0.0.0:" + std::to_string(*bound));
  // Published last, so a port other than 0 tells a caller that the server is already listening.
  std::lock_guard lock(mutex_);
  apiServer_ = std::move(server);
  port_ = *bound;
}

Error GuiService::stop() {
  Log::info("Останавливаем сервис...");
  return nullptr;
}

int GuiService::port() const {
  std::lock_guard lock(mutex_);
  return port_;
}

void GuiService::shutdown() {
  // run may still be starting the server; after the join apiServer_ is final and a late server is
  // not missed.
  if (runTask_.joinable()) runTask_.join();
  std::shared_ptr<Server::ApiServer> server;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but stopped outside it, so port() is not held up by the wait.
    server = std::move(apiServer_);
  }
  if (server) {
    // The server's stop waits for open requests; past the bound the
    // service goes on ending without them.
    auto stopped = std::make_shared<std::promise<void>>();
    auto done = stopped->get_future();
    // Detached with its own shares of the server and the promise, so both stay alive if the wait
    // below gives up first.
    std::thread([server, stopped] {
      server->stop();
      stopped->set_value();
    }).detach();
    if (done.wait_for(kShutdownWait) != std::future_status::ready)
      Log::warn("Сервер не завершил открытые запросы за 5 секунд");
  }
  ctx_.cancel();
  Log::info("Сервис остановлен...");
  Log::closeLogger();
}

}  // namespace Trevo::Gui
