#include "nox/noxa/server/grpc/software/task_handler.h"

#include <thread>

#include "nox/noxa/bus/topics.h"
#include "nox/noxa/common/guard.h"
#include "nox/noxa/helpers/masking.h"
#include "nox/noxa/server/grpc/software/field_limits.h"
#include "nox/noxa/server/grpc/software/session_helpers.h"
#include "nox/noxa/server/grpc/software/task_body.h"
#include "nox/proto/enum_text.h"
#include "services/crash/crash_settings.h"
#include "services/platform/go_format.h"

namespace Nox::Server::Software {

using Helpers::MaskText;
using Plix10::Services::errorText;
namespace Topics = Bus::Topics;
using Stream = TaskHandler::RawStream;

namespace {

constexpr const char* kNoStoreAnswer = "Не удалось получить ответ из хранилища";
// The task stream's place among the service's methods.
constexpr int kTaskRequestsMethod = 0;

// A task is answered from a stream of the instance it was pushed to, and
// once a session of it has answered, from that session alone. A task
// stored before tasks kept their instance is answered only by the session
// that already answered it: one nobody answered yet could belong to any
// application.
bool answerableBy(const Bus::Task& task, const std::string& instance, const std::string& sid) {
  if (task.Owner.empty()) return !task.SID.empty() && task.SID == sid;
  return task.Owner == instance && (task.SID.empty() || task.SID == sid);
}

// A message of the client's that does not decode, as the read reports it.
Plix10::Services::Error undecodable(const grpc::Status& decoded) {
  return Plix10::Services::newError(
      Plix10::Services::grpcStatusText(static_cast<int>(grpc::StatusCode::INTERNAL),
                                       "grpc: failed to unmarshal the received message: " + decoded.error_message()));
}

}  // namespace

TaskHandler::TaskHandler(std::shared_ptr<Bus::EventBus> eb, std::shared_ptr<const Logging::Logger> log,
                         std::shared_ptr<StreamRegistry> registry, std::shared_ptr<StreamLimiter> streams)
    : eb_(std::move(eb)), log_(std::move(log)), registry_(std::move(registry)), streams_(std::move(streams)) {
  MarkMethodStreamed(kTaskRequestsMethod,
                     new grpc::internal::BidiStreamingHandler<TaskHandler, grpc::ByteBuffer, grpc::ByteBuffer>(
                         [](TaskHandler* self, grpc::ServerContext* context, Stream* stream) {
                           return self->TaskRequests(context, stream);
                         },
                         this));
}

grpc::Status TaskHandler::TaskRequests(grpc::ServerContext* context, Stream* stream) {
  auto session = ValidateAndGetSessionInfo(*context, *eb_, *log_);
  if (!session.ok()) return session.status;
  const std::string sid = session.value.SID;
  // Counted against its caller before its receiver starts: a stream holds
  // two threads.
  auto slot = streams_->admit({context->peer(), sid, session.value.ID}, *log_);
  if (!slot) return StreamLimiter::refusal();
  auto client = std::make_shared<ClientSession>(session.value.ID, cloudIdOf(session.value.ID));
  registry_->add(sid, client);
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("TaskRequests: клиент %s подключился", MaskText(sid).c_str());

  std::thread receiver([&] {
    Common::guard([&] { receiveLoop(*stream, *client, sid); }, true, log_.get(), *Plix10::Services::processReporter());
  });
  auto status = sendLoop(*context, *stream, *client, sid);

  registry_->removeIfOwn(sid, client);
  client->finish();
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("TaskRequests: клиент %s отключился", MaskText(sid).c_str());
  // The receiver may still be reading a stream whose sending failed; the
  // stream must not outlive this call while it does.
  context->TryCancel();
  receiver.join();
  return status;
}

std::string TaskHandler::cloudIdOf(const std::string& instance) {
  if (instance.empty()) return {};
  auto app = eb_->CallWithResponse<Bus::IDRequest, Bus::BusinessApp>(
      Topics::kAppRequest, Topics::kAppResponse, [&](const std::string&) { return Bus::IDRequest{instance}; },
      Topics::kCallTimeout);
  if (!app) {
    // The stream still gets the pushes for its own instance.
    log_->Error().err(app.error()).msg(kStoreNoAnswer);
    return {};
  }
  return app->ID == instance ? app->AppUID : std::string();
}

grpc::Status TaskHandler::sendLoop(grpc::ServerContext& context, Stream& stream, ClientSession& client,
                                   const std::string& sid) {
  for (;;) {
    auto request = client.take([&] { return context.IsCancelled(); }, kEndPollPeriod);
    if (!request) {
      if (auto entry = log_->Info(); entry.enabled())
        entry.msgf("TaskRequests завершён по ctx.Done() для %s", MaskText(sid).c_str());
      return grpc::Status(grpc::StatusCode::CANCELLED, "context canceled");
    }
    grpc::ByteBuffer encoded;
    bool ownBuffer = false;
    const auto encodedOk =
        grpc::SerializationTraits<software_agent::TaskRequest>::Serialize(*request, &encoded, &ownBuffer);
    if (!encodedOk.ok() || !stream.Write(encoded)) {
      log_->Error().msgf("Ошибка отправки TaskRequest клиенту %s", MaskText(sid).c_str());
      return grpc::Status(grpc::StatusCode::UNAVAILABLE, "transport is closing");
    }
    if (auto entry = log_->Info(); entry.enabled())
      entry.msgf("Отправлено задание клиенту %s: %s", MaskText(sid).c_str(),
                 LoggedText(request->ShortDebugString()).c_str());
  }
}

void TaskHandler::receiveLoop(Stream& stream, const ClientSession& client, const std::string& sid) {
  // A read error ends only this task; the sending loop goes on until the
  // call ends.
  grpc::ByteBuffer received;
  while (stream.Read(&received)) {
    software_agent::TaskResponse response;
    const auto decoded = grpc::SerializationTraits<software_agent::TaskResponse>::Deserialize(&received, &response);
    if (!decoded.ok()) {
      log_->Error().err(undecodable(decoded)).msgf("Ошибка при чтении TaskResponse от %s", MaskText(sid).c_str());
      return;
    }
    handleResponse(response, client, sid);
  }
  // The synchronous stream ends a read the same way whether the client
  // closed its side, cancelled (its deadline included) or lost the
  // connection: each is the client's close.
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("TaskRequests: клиент %s закрыл поток", MaskText(sid).c_str());
}

void TaskHandler::handleResponse(const software_agent::TaskResponse& response, const ClientSession& client,
                                 const std::string& sid) {
  if (auto entry = log_->Debug(); entry.enabled())
    entry.msgf("Получен TaskResponse от %s: %s", MaskText(sid).c_str(),
               LoggedText(response.ShortDebugString()).c_str());
  if (!response.has_task_id()) {
    log_->Error().msgf("Ответ в сессии %s не содержит TaskID", MaskText(sid).c_str());
    return;
  }
  const auto& taskId = response.task_id();
  // No task of ours has such an id; it is neither looked up nor logged.
  if (!CheckFieldLength("task_id", taskId, kMaxTaskIdLength, *log_).ok()) return;
  const auto status = response.has_task_status() ? response.task_status().status() : software_agent::RECEIVED;

  auto task = eb_->CallWithResponse<Bus::IDRequest, std::optional<Bus::Task>>(
      Topics::kTaskRequest, Topics::kTaskResponse, [&](const std::string&) { return Bus::IDRequest{taskId}; },
      Topics::kCallTimeout);
  if (!task) {
    log_->Error().err(task.error()).msg(kNoStoreAnswer);
    return;
  }
  if (!*task) {
    log_->Warn().msgf("Задание %s не найдено", taskId.c_str());
    return;
  }
  const auto& record = **task;
  // Another application's task is not this stream's to report on, nor to
  // take over, finish or put off: to it the task is not there.
  if (!answerableBy(record, client.id(), sid)) {
    if (auto entry = log_->Warn(); entry.enabled())
      entry.msgf("Задание %s не найдено: оно принадлежит другому приложению, ответ сессии %s отклонён", taskId.c_str(),
                 MaskText(sid).c_str());
    return;
  }

  if (status == software_agent::PENDING) {
    // Owned by the stream's application: only it gets the task back.
    eb_->Publish(Topics::kPendingTaskWrite, Bus::PendingTask{record.ID, client.id()});
    return;
  }
  eb_->Publish(Topics::kTaskStatusWrite, Bus::TaskStatusInternal{Proto::enumText(status), sid, taskId});
  Bus::TaskStatus report;
  report.TaskType = "status_update";
  report.TaskID = taskId;
  report.Status = "executing";
  eb_->Publish(Topics::kTaskStatusReport, std::move(report));
  if (status == software_agent::DONE) eb_->Publish(Topics::kTaskDelete, Bus::IDRequest{taskId});
}

grpc::Status TaskHandler::PendingTaskRequest(grpc::ServerContext* context, const Empty*, Empty*) {
  log_->Info().msg("PendingTasksRequest called");
  auto session = ValidateAndGetSessionInfo(*context, *eb_, *log_);
  if (!session.ok()) return session.status;
  const auto& sid = session.value.SID;
  // Without a stream to hand the task to, the entry is only looked at and
  // stays queued. With one, the task is the stream's instance's: only a
  // stream of that instance may answer it.
  auto stream = registry_->find(sid);
  const std::string owner = stream ? stream->id() : session.value.ID;

  auto entry = eb_->CallWithResponse<Bus::PendingTaskQuery, std::optional<Bus::PendingTask>>(
      Topics::kPendingTaskRequest, Topics::kPendingTaskResponse,
      [&](const std::string&) {
        return Bus::PendingTaskQuery{owner, stream != nullptr};
      },
      Topics::kCallTimeout);
  if (!entry) {
    log_->Error().err(entry.error()).msg(kNoStoreAnswer);
    return grpc::Status(grpc::StatusCode::INTERNAL, errorText(entry.error()));
  }
  if (!*entry) return grpc::Status(grpc::StatusCode::NOT_FOUND, "отложенные задания отсутствуют");
  if (!stream) return grpc::Status::OK;
  const auto pending = **entry;

  auto task = eb_->CallWithResponse<Bus::IDRequest, std::optional<Bus::Task>>(
      Topics::kTaskRequest, Topics::kTaskResponse, [&](const std::string&) { return Bus::IDRequest{pending.ID}; },
      Topics::kCallTimeout);
  if (!task) {
    log_->Error().err(task.error()).msg(kNoStoreAnswer);
    refile(pending);
    return grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, kStoreAnswerTimeout);
  }
  if (!*task) {
    // The task is gone (done, or expired): its entry goes with it.
    log_->Warn().msgf("Задание %s не найдено", pending.ID.c_str());
    return grpc::Status(grpc::StatusCode::NOT_FOUND, "задание " + pending.ID + " не найдено");
  }
  if (stream->put(MapTaskRequestFromTask(**task)) != ClientSession::HandOff::Accepted) {
    if (auto line = log_->Warn(); line.enabled()) line.msgf("сессия %s не активна", MaskText(sid).c_str());
    refile(pending);
  }
  return grpc::Status::OK;
}

void TaskHandler::refile(const Bus::PendingTask& entry) { eb_->Publish(Topics::kPendingTaskWrite, entry); }

}  // namespace Nox::Server::Software
