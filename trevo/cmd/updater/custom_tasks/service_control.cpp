/*
 * Turns queued tasks into service commands for a sibling and into cancellations of other tasks.
 * Registration ties each method name to a factory, and the processor it builds does the work in
 * ProcessTask. A stop or restart first asks the sibling for its record over the local API, then
 * runs the program from the binary folder under a time limit. A stop whose command fails falls
 * back to the shutdown route. Errors travel back as values, except for a timeout of the wrong
 * type, which is thrown.
 */
#include "trevo/cmd/updater/custom_tasks/service_control.h"

#include <cmath>

#include "services/platform/time_source.h"
#include "trevo/cmd/updater/task_utils/cancel_tasks.h"
#include "trevo/pkg/clients/rest_client.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/settings/settings_file.h"
#include "trevo/pkg/shell/folders.h"

namespace Trevo::Updater {

using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::TransportFailure;

namespace {

// Used when the task has no params object or the object has no "timeout".
constexpr double kDefaultTimeoutSeconds = 15;

const char* commandArgument(ServiceCommand command) {
  switch (command) {
    case ServiceCommand::Stop:
      return "--service=stop";
    case ServiceCommand::Start:
      return "--service=start";
    case ServiceCommand::Restart:
      return "--service=restart";
  }
  return "";
}

// An error that is not a transport failure has no kind and therefore matches none.
bool failedAs(const Error& error, TransportFailure kind) {
  const auto failure = Clients::transportFailureOf(error);
  return failure && *failure == kind;
}

// The port is taken from the settings at every call, so a processor does not hold on to an old
// one.
Plix10::Services::Result<std::unique_ptr<Clients::LocalApiClient>> clientFor(const Context& context,
                                                                             const SiblingService& sibling) {
  auto settings = Settings::GetSettings(Service::settingsFileOf(context));
  if (!settings) return settings.error();
  return std::make_unique<Clients::LocalApiClient>(context, sibling.clientName, sibling.port(*settings));
}

// A present timeout that is not a number faults, as a processor that read
// it as a number would; the engine turns the fault into the task's error.
std::chrono::nanoseconds timeoutOf(const Json::Value& params) {
  double seconds = kDefaultTimeoutSeconds;
  if (params.isObject() && params.isMember("timeout")) {
    const auto& value = params["timeout"];
    if (!value.isNumeric())
      throw Plix10::Services::Fault("interface conversion: interface {} is " +
                                    std::string(value.isString() ? "string" : "not float64") + ", not float64");
    // Fractions are dropped, so 2.9 becomes 2 seconds.
    seconds = std::trunc(value.asDouble());
  }
  // A negative value such as -5 becomes 0, which leaves the command no time at all.
  if (seconds < 0) seconds = 0;
  return std::chrono::seconds(static_cast<int64_t>(seconds));
}

class ServiceControlTask : public Tasks::TaskProcessor {
 public:
  ServiceControlTask(Context context, const SiblingService& sibling, ServiceCommand command, std::string taskString,
                     std::shared_ptr<Plix10::Services::CommandRunner> runner)
      : context_(std::move(context)),
        sibling_(sibling),
        command_(command),
        taskString_(std::move(taskString)),
        runner_(std::move(runner)) {}

  Tasks::TaskOutcome ProcessTask(const Tasks::Task& task) override {
    const auto program = Shell::GetBinaryDir() / sibling_.programName;
    // A start skips the query, because the sibling is normally down at that point and could not
    // answer.
    if (command_ != ServiceCommand::Start) {
      auto info = getServiceInfo(context_, sibling_);
      if (!info) {
        // A refused connection means nothing listens on the port, so a stop has nothing left to do
        // and succeeds. A restart reports the same failure as an error.
        if (command_ == ServiceCommand::Stop && failedAs(info.error(), TransportFailure::Refused)) return {};
        return {std::nullopt, info.error()};
      }
      // A different path is only logged; the command below still uses the local one.
      if (info->executablePath != program.string() && Log::enabled(Log::Level::Warn))
        Log::warn("Сервис сообщил путь к программе " + info->executablePath + ", запускается " + program.string());
    }
    const auto timeout = timeoutOf(task.params);
    const auto limited = Context::withTimeout(context_, timeout, context_.timeSource());
    const auto ran = run(limited, program);
    // The limit covers the command alone, so its context is ended as soon as the run returns.
    limited.cancel();
    if (!ran) return {};
    // Only a stop has a second way to succeed. A failed start or restart is reported as it is.
    if (command_ != ServiceCommand::Stop) return {std::nullopt, ran};
    // The fall-back gets the task's own context: when the command was
    // killed at its time-out, the time-out context has ended already.
    const auto fallback = shutdownService(context_, sibling_);
    // The sibling ends while handling the request, so a connection closed without an answer counts
    // as success here. Any other failure becomes the task's error.
    if (fallback && !failedAs(fallback, TransportFailure::ClosedWithoutAnswer)) return {std::nullopt, fallback};
    return {};
  }

  Tasks::TextOutcome ResultString(const Json::Value&) override { return {}; }
  Tasks::TextOutcome TaskString(const Json::Value&) override { return {taskString_, nullptr}; }

 private:
  // Joins two kinds of failure into one error: the runner could not complete the command, or the
  // program ended with a bad exit status.
  Error run(const Context& limited, const std::filesystem::path& program) {
    auto outcome = runner_->run(limited, {program, {commandArgument(command_)}, {}});
    if (!outcome) return outcome.error();
    return Plix10::Services::exitStatusError(*outcome);
  }

  Context context_;
  // Held by reference, so the sibling must outlive the processor. The ones from agentService and
  // guiService last until the program ends.
  const SiblingService& sibling_;
  ServiceCommand command_;
  std::string taskString_;
  std::shared_ptr<Plix10::Services::CommandRunner> runner_;
};

class TaskTaskCancel : public Tasks::TaskProcessor {
 public:
  explicit TaskTaskCancel(Context context) : context_(std::move(context)) {}

  Tasks::TaskOutcome ProcessTask(const Tasks::Task& task) override {
    // Both ids stay 0 when params is null or the key is absent, because idOf then returns success
    // without touching its output.
    int64_t first = 0, last = 0;
    if (auto error = idOf(task.params, "taskIdStart", first)) return {std::nullopt, error};
    if (auto error = idOf(task.params, "taskIdFinish", last)) return {std::nullopt, error};
    if (Log::enabled(Log::Level::Info))
      Log::info("Задание на отмену заданий в очереди с " + std::to_string(first) + " по " + std::to_string(last));
    return {std::nullopt, CancelTasks(context_, first, last)};
  }

  Tasks::TextOutcome ResultString(const Json::Value&) override { return {}; }
  Tasks::TextOutcome TaskString(const Json::Value&) override { return {"Отмена заданий в очереди", nullptr}; }

 private:
  static Error idOf(const Json::Value& params, const char* key, int64_t& into) {
    if (params.isNull()) return {};
    if (!params.isObject())
      return Plix10::Services::newError("json: cannot unmarshal " + std::string(params.isArray() ? "array" : "value") +
                                        " into Go value of type custom_tasks.TaskCancelParams");
    if (!params.isMember(key)) return {};
    const auto& value = params[key];
    if (!value.isNumeric())
      return Plix10::Services::newError(std::string("json: cannot unmarshal ") +
                                        (value.isString() ? "string" : "value") +
                                        " into Go struct field TaskCancelParams." + key + " of type int64");
    // A number must also fit a 64-bit integer: 1.5 is refused, while 3.0 passes because it has no
    // fraction. The message drops the last character of the styled text, which is a line end.
    if (!value.isInt64())
      return Plix10::Services::newError(std::string("json: cannot unmarshal number ") +
                                        value.toStyledString().substr(0, value.toStyledString().size() - 1) +
                                        " into Go struct field TaskCancelParams." + key + " of type int64");
    into = value.asInt64();
    return {};
  }

  Context context_;
};

}  // namespace

const SiblingService& agentService() {
  // Built at the first call and kept until the program ends, so references to it may be stored.
  // The port function picks the agent's own field from whatever settings it is given.
  static const SiblingService agent{"quen-service-agent", "Agent",
                                    [](const Settings::Settings& s) { return s.agent.restPort; }};
  return agent;
}

const SiblingService& guiService() {
  static const SiblingService gui{"quen-service-agent-gui", "Gui",
                                  [](const Settings::Settings& s) { return s.gui.restPort; }};
  return gui;
}

Plix10::Services::Result<Clients::ServiceVersion> getServiceInfo(const Context& context,
                                                                 const SiblingService& sibling) {
  auto client = clientFor(context, sibling);
  if (!client) return client.error();
  // A transport failure is returned unchanged, which lets ProcessTask recognise a refused
  // connection.
  auto body = (*client)->Get("/service_info");
  if (!body) return body.error();
  return Clients::decodeServiceVersion(*body);
}

Error shutdownService(const Context& context, const SiblingService& sibling) {
  auto client = clientFor(context, sibling);
  if (!client) return client.error();
  auto body = (*client)->Get("/service_shutdown");
  // An answer with a body gives an empty error. The usual ending, a closed connection, comes back
  // as an error that the caller has to interpret.
  return body ? Error() : body.error();
}

std::unique_ptr<Tasks::TaskProcessor> newServiceControlTask(const Context& context, const SiblingService& sibling,
                                                            ServiceCommand command, std::string taskString,
                                                            std::shared_ptr<Plix10::Services::CommandRunner> runner) {
  return std::make_unique<ServiceControlTask>(context, sibling, command, std::move(taskString), std::move(runner));
}

std::unique_ptr<Tasks::TaskProcessor> newTaskCancel(const Context& context) {
  return std::make_unique<TaskTaskCancel>(context);
}

void registerUpdaterTaskProcessors(std::shared_ptr<Plix10::Services::CommandRunner> runner) {
  struct Row {
    const char* method;
    const SiblingService& sibling;
    ServiceCommand command;
    const char* text;
  };
  const Row rows[] = {
      {"QAS_stop", agentService(), ServiceCommand::Stop, "Остановка сервиса Quen "},
      {"QAS_start", agentService(), ServiceCommand::Start, "Запуск сервиса Quen Trevo"},
      {"QAS_restart", agentService(), ServiceCommand::Restart, "Перезапуск сервиса Quen Trevo"},
      {"QG_stop", guiService(), ServiceCommand::Stop, "Остановка сервиса Quen Trevo GUI"},
      {"QG_start", guiService(), ServiceCommand::Start, "Запуск сервиса Quen Trevo GUI"},
      {"QG_restart", guiService(), ServiceCommand::Restart, "Перезапуск сервиса Quen Trevo GUI"},
  };
  for (const auto& row : rows) {
    // The row is copied into the factory because the table disappears when this function returns.
    // The copy stays valid, since its sibling reference points to a static object and its texts
    // are literals. All the factories share one runner.
    Tasks::RegisterTaskProcessor(row.method, [row, runner](const Context& context) {
      return newServiceControlTask(context, row.sibling, row.command, row.text, runner);
    });
  }
  // Cancelling runs no program, so this factory needs neither a sibling nor the runner.
  Tasks::RegisterTaskProcessor("task_cancel", [](const Context& context) { return newTaskCancel(context); });
}

}  // namespace Trevo::Updater
