/*
 * Turns one cloud configuration into stored tasks, one per application instance, and hands each to
 * that instance's open streams. handle() looks the application up over the bus, asks the registry
 * for its streams and prepares the requests; then, request by request, it writes the task and
 * queues it on the streams. report() sends the outcome back under the cloud's own TaskID, not
 * under the ids drawn for the stored tasks.
 */
#include "nox/noxa/server/grpc/software/config_push.h"

#include "nox/noxa/bus/topics.h"
#include "nox/noxa/helpers/masking.h"
#include "nox/noxa/server/grpc/software/session_helpers.h"
#include "nox/noxa/server/grpc/software/task_body.h"

namespace Nox::Server::Software {

using Helpers::MaskText;
using Plix10::Services::errorText;
namespace Topics = Bus::Topics;

namespace {

// Gives "[]" for no tokens and "[x y]" for two, each one masked because the text goes into the
// log.
std::string joined(const std::vector<std::string>& tokens) {
  std::string text = "[";
  for (size_t i = 0; i < tokens.size(); ++i) text += (i ? " " : "") + MaskText(tokens[i]);
  return text + "]";
}

}  // namespace

ConfigPush::ConfigPush(std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<const Logging::Logger> log,
                       std::shared_ptr<StreamRegistry> registry, std::shared_ptr<Plix10::Services::RandomSource> random,
                       std::chrono::steady_clock::duration handOffLimit)
    : eb_(std::move(eb)),
      log_(std::move(log)),
      registry_(std::move(registry)),
      random_(std::move(random)),
      handOffLimit_(handOffLimit) {}

void ConfigPush::report(const Bus::Config& config, const char* status, const std::string& error) {
  Bus::TaskStatus report;
  report.AppID = config.AppID;
  report.Service = config.Service;
  report.TaskName = config.TaskName;
  report.TaskType = "status_update";
  report.TaskID = config.TaskID;
  report.Status = status;
  report.Error = error;
  eb_->Publish(Topics::kTaskStatusReport, std::move(report));
}

void ConfigPush::fail(const Bus::Config& config, const std::string& text) {
  log_->Error().msg(text);
  report(config, "error", text);
}

void ConfigPush::handle(const Bus::Config& config) {
  report(config, "executing");
  auto app = eb_->CallWithResponse<Bus::IDRequest, Bus::BusinessApp>(
      Topics::kAppByIDRequest, Topics::kAppResponse, [&](const std::string&) { return Bus::IDRequest{config.AppID}; },
      Topics::kCallTimeout);
  if (!app) {
    log_->Error().err(app.error()).msg(kStoreNoAnswer);
    report(config, "error", kStoreNoAnswer);
    return;
  }
  // Two different ids: app->ID is the instance the store knows now, config.AppID the cloud's id,
  // which also matches streams opened by earlier instances.
  const auto targets = registry_->targetsOf(app->ID, config.AppID);
  if (targets.empty()) {
    fail(config, "клиент " + app->ID + " не найден");
    return;
  }
  // One task per instance: a task is answered only from a stream of the
  // instance it was pushed to. The ids are drawn first, so that a failed
  // draw leaves nothing stored.
  struct Push {
    std::string instance;
    std::vector<std::string> tokens;
    software_agent::TaskRequest request;
  };
  // With one stream for instance a1 and two for a2 this holds two pushes, which lead to at most
  // three hand-offs.
  std::vector<Push> pushes;
  for (const auto& [instance, tokens] : targets) {
    auto taskId = newTaskId(*random_);
    if (!taskId) {
      fail(config, errorText(taskId.error()));
      return;
    }
    Push push{instance, tokens, {}};
    push.request.set_task_id(*taskId);
    push.request.set_task_type(software_agent::CONFIGURATION_IMPORT);
    push.request.mutable_configuration()->set_configuration(config.Config);
    pushes.push_back(std::move(push));
  }

  // Counts streams, not instances: one that accepts is enough for "done", even if the others timed
  // out or ended.
  size_t accepted = 0;
  // Keeps only the last failure; earlier ones are found in the log alone.
  std::string failure;
  for (const auto& push : pushes) {
    if (auto entry = log_->Debug(); entry.enabled())
      entry.msgf("Сохранение задания в хранилище %s", joined(push.tokens).c_str());
    // The store writes it before the publish returns: an answer that comes
    // at once finds it.
    eb_->Publish(Topics::kTaskWrite,
                 Bus::Task{push.request.task_id(), "accepted", "", software_agent::CONFIGURATION_IMPORT,
                           storedTaskBody(push.request), push.instance});
    if (auto entry = log_->Debug(); entry.enabled())
      entry.msgf("Отправка конфигурации в сессии %s", joined(push.tokens).c_str());
    for (const auto& sid : push.tokens) {
      // The registry's lock is not held while waiting for room, so that
      // a stream that ends meanwhile is cleaned up and gives up at once.
      auto stream = registry_->find(sid);
      // A stream that went away since targetsOf() is skipped without setting failure. If that
      // happens to all of them, the final report says that the client was not found.
      if (!stream) continue;
      // Hand-offs run one after another, so the waits add up: three full queues at the default
      // limit of 5 seconds hold handle() for about 15 seconds.
      switch (stream->put(push.request, handOffLimit_)) {
        case ClientSession::HandOff::Accepted:
          ++accepted;
          break;
        case ClientSession::HandOff::TimedOut:
          failure = "Не удалось отправить конфигурацию в сессию " + MaskText(sid) + ": таймаут";
          log_->Warn().msg(failure);
          break;
        case ClientSession::HandOff::Ended:
          failure = "сессия " + MaskText(sid) + " не активна";
          log_->Warn().msg(failure);
          break;
      }
    }
  }
  if (accepted > 0)
    report(config, "done");
  else
    report(config, "error", failure.empty() ? "клиент " + app->ID + " не найден" : failure);
}

}  // namespace Nox::Server::Software
