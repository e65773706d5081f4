// Parameters, the settings for other components, tasks, put-off tasks and
// update pushes.
#include <algorithm>

#include "nox/noxa/app/log_error.h"
#include "nox/noxa/app/service_app.h"
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/helpers/strconvarr.h"
#include "services/platform/base64.h"
#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Nox::App {

using Plix10::Services::Error;
using Plix10::Services::Result;
namespace Topics = Bus::Topics;

namespace {

// A JSON value written as the platform's peers write it: Go's escaping
// and shortest numbers, object members in key order.
void writeValue(Plix10::Services::JsonWriter& writer, const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      writer.null();
      break;
    case Json::booleanValue:
      writer.value(value.asBool());
      break;
    case Json::intValue:
      // The casts here and below name one exact type for the writer, since a 64-bit integer is
      // long on some platforms and long long on others.
      writer.value(static_cast<long long>(value.asInt64()));
      break;
    case Json::uintValue:
      writer.value(static_cast<unsigned long long>(value.asUInt64()));
      break;
    case Json::realValue:
      writer.value(value.asDouble());
      break;
    case Json::stringValue:
      writer.value(value.asString());
      break;
    case Json::arrayValue:
      writer.beginArray();
      for (const auto& element : value) writeValue(writer, element);
      writer.endArray();
      break;
    case Json::objectValue:
      writer.beginObject();
      for (const auto& name : value.getMemberNames()) {
        writer.key(name);
        // Nested values take the same path, so their members come out in key order at every depth.
        writeValue(writer, value[name]);
      }
      writer.endObject();
      break;
  }
}

std::string compactJson(const Json::Value& value) {
  Plix10::Services::JsonWriter writer;
  writeValue(writer, value);
  return writer.text();
}

// Parameter values come back as they came out of JSON: numbers as
// floating-point numbers, as every reader of them expects.
Json::Value asReadersExpect(Json::Value value) {
  // Only the outermost value is converted: a stored 600 comes back as 600.0, while numbers inside
  // an array or object keep the form the parser gave them.
  if (value.isNumeric() && !value.isBool()) return Json::Value(value.asDouble());
  return value;
}

}  // namespace

// The empty third argument stands where WriteTask passes a time to live, so parameters are stored
// without one. The final flag matches the one handleParamRequest reads with; change both together.
void ServiceApp::handleParamWrite(const Bus::Param& param) {
  if (auto error = st_->Put({kCommonBucket, param.Key}, compactJson(param.Value), {}, true)) {
    logError(log_->Error(), "Не удалось сохранить параметр %s", error);
    return;
  }
  if (auto entry = log_->Info(); entry.enabled()) entry.msgf("Параметр %s успешно сохранен", param.Key.c_str());
}

// An answer goes out whether or not the read succeeds, since a caller such as readStoreParam would
// otherwise wait out its whole limit. After a failure the answer carries the string set here,
// which secondsFromStore counts as 0.
void ServiceApp::handleParamRequest(const Bus::Param& param) {
  Json::Value value("");
  auto stored = st_->Get({kCommonBucket, param.Key}, true);
  // A failed read and a text that is not valid JSON end in the same error, so both are handled by
  // the one branch below.
  Result<Json::Value> parsed =
      stored ? Plix10::Services::parseJsonStrict(*stored) : Result<Json::Value>(stored.error());
  if (!parsed) {
    logError(log_->Warn(), "Не удалось прочитать параметр %s", parsed.error());
  } else {
    value = asReadersExpect(std::move(*parsed));
    if (auto entry = log_->Info(); entry.enabled()) entry.msgf("Параметр %s успешно прочитан", param.Key.c_str());
  }
  // The key goes back with the value because readStoreParam picks its own answer from the shared
  // topic by it.
  eb_->Publish(Topics::kParamResponse, Bus::Param{param.Key, std::move(value)});
}

void ServiceApp::handleInnerConfigRequest(const Bus::InnerConfig&) {
  Bus::InnerConfig answer{cnf_->GetSettings()};
  // The readers of the settings never need the storage key; it stays here.
  answer.Config.Storage.Key.clear();
  eb_->Publish(Topics::kInnerConfigResponse, std::move(answer));
}

// Logs its own failure and also returns it, so a caller may drop the result without losing the
// message. An empty Error means success.
Error ServiceApp::WriteTask(const Bus::Task& task) {
  if (auto error = st_->Put({kTasksBucket, task.ID}, Bus::toJson(task), kTaskTimeToLive, false)) {
    logError(log_->Error(), "Не удалось сохранить задание %s", error);
    return error;
  }
  if (auto entry = log_->Info(); entry.enabled()) entry.msgf("Задание %s успешно сохранено", task.ID.c_str());
  return {};
}

// A failed read and a stored text that does not parse both come back as an error, already logged
// here.
Result<Bus::Task> ServiceApp::GetTask(const std::string& id) {
  auto stored = st_->Get({kTasksBucket, id}, false);
  auto task = stored ? Bus::taskFromJson(*stored) : Result<Bus::Task>(stored.error());
  if (!task) {
    logError(log_->Error(), "Не удалось получить задание из хранилища %s", task.error());
    return task.error();
  }
  log_->Info().msg("Задание успешно получено");
  return task;
}

void ServiceApp::handleTaskWrite(const Bus::Task& task) { (void)WriteTask(task); }

// The message carries only the new status and SID, so the stored task is read first and its other
// fields are written back as they were. When the task cannot be read, the message is dropped and
// no task is created.
void ServiceApp::handleTaskStatusWrite(const Bus::TaskStatusInternal& status) {
  auto task = GetTask(status.ID);
  if (!task) return;
  task->Status = status.Status;
  task->SID = status.SID;
  // Writing again restarts the task's time to live.
  if (auto error = WriteTask(*task)) logError(log_->Error(), "Не удалось обновить задчу в хранилища %s", error);
}

void ServiceApp::handleTaskRequest(const Bus::IDRequest& request) {
  auto task = GetTask(request.ID);
  // An empty optional tells the requester that the task could not be read, instead of leaving it
  // to wait for its timeout.
  eb_->Publish(Topics::kTaskResponse, task ? std::optional<Bus::Task>(std::move(*task)) : std::nullopt);
}

void ServiceApp::handleDeleteTask(const Bus::IDRequest& request) {
  if (auto error = st_->Delete({kTasksBucket, request.ID})) {
    logError(log_->Error(), "Не удалось удалить задание %s", error);
    return;
  }
  log_->Info().msg("Задание успешно удалено");
}

namespace {

// The queue's numbers in numeric order ("10" after "9"), or the first
// key that is not a number.
Result<std::vector<int64_t>> queueNumbers(const std::vector<std::string>& keys) {
  auto numbers = Helpers::Atoi(keys);
  if (!numbers) return numbers.error();
  // The callers rely on this order: WritePendingTask takes the last number as the highest, and
  // GetPendingTask walks from the lowest, so the oldest entry comes first.
  std::sort(numbers->begin(), numbers->end());
  return numbers;
}

}  // namespace

// Lists the queue and applies the change inside one store transaction, so the numbers handed to
// the change still describe the queue while it works. The failure text needs one %s for the error.
Error ServiceApp::changeQueue(const char* failure, const QueueChange& change) {
  bool listed = false;
  auto error = st_->Update(kPendingTasksBucket, [&](Storage::BucketTransaction& queue) -> Error {
    auto numbers = queueNumbers(queue.keys());
    if (!numbers) return numbers.error();
    // An error before this point is logged as a failure to list the queue, a later one with the
    // caller's own text.
    listed = true;
    return change(queue, *numbers);
  });
  if (error)
    logError(log_->Error(), listed ? failure : "Не удалось получить список отложенных заданий из хранилища %s", error);
  return error;
}

Error ServiceApp::WritePendingTask(const Bus::PendingTask& task) {
  auto error = changeQueue("Не удалось сохранить отложенное задание %s",
                           [&](Storage::BucketTransaction& queue, const std::vector<int64_t>& numbers) {
                             // Entries are keyed by number, not by task ID, so one task written
                             // twice is queued twice. With 9 and 10 queued the next is 11; an
                             // empty queue starts at 1. Once the highest entry is gone its number
                             // is given out again, so a number names an entry only while that
                             // entry is queued.
                             const int64_t next = numbers.empty() ? 1 : numbers.back() + 1;
                             return queue.put(std::to_string(next), Bus::toJson(task));
                           });
  if (error) return error;
  if (auto entry = log_->Info(); entry.enabled())
    entry.msgf("Отложенное задание %s успешно сохранено", task.ID.c_str());
  return {};
}

// Finds the oldest entry the owner may have. With 3 owned by A, 5 without an owner and 7 owned by
// B, a call for B gets 5. Without take the entry stays queued, and its number lets
// DeletePendingTask remove it later. An entry that cannot be read or parsed ends the search with
// its error.
Result<PendingEntry> ServiceApp::GetPendingTask(const std::string& owner, bool take) {
  PendingEntry found;
  auto error =
      changeQueue("Не удалось получить отложенное задание из хранилища %s",
                  [&](Storage::BucketTransaction& queue, const std::vector<int64_t>& numbers) -> Error {
                    for (const auto number : numbers) {
                      const auto key = std::to_string(number);
                      auto stored = queue.get(key);
                      auto task = stored ? Bus::pendingTaskFromJson(*stored) : Result<Bus::PendingTask>(stored.error());
                      if (!task) return task.error();
                      // Entries stored before owners were kept go to any caller.
                      if (!task->Owner.empty() && task->Owner != owner) continue;
                      // If the removal fails, the error is returned in place of the entry, so a
                      // task is not handed out as taken while its removal has failed.
                      found = {std::move(*task), number};
                      return take ? queue.remove(key) : Error();
                    }
                    return Error();
                  });
  if (error) return error;
  // Finding nothing is a success with no task in the result, so callers must check the task as
  // well as the error.
  if (found.task) log_->Info().msg("Отложенное задание успешно получено");
  return found;
}

// The number must come from GetPendingTask; turned into text, it gives the same key
// WritePendingTask stored the entry under.
Error ServiceApp::DeletePendingTask(int64_t number) {
  if (auto error = st_->Delete({kPendingTasksBucket, std::to_string(number)})) {
    logError(log_->Error(), "Не удалось удалить отложенное задание из хранилища %s", error);
    return error;
  }
  return {};
}

void ServiceApp::handlePendingTaskWrite(const Bus::PendingTask& task) { (void)WritePendingTask(task); }

void ServiceApp::handlePendingTaskRequest(const Bus::PendingTaskQuery& query) {
  // Found and taken in one transaction: two sessions never get one task.
  auto entry = GetPendingTask(query.Owner, query.Take);
  // A failure and a queue with nothing for this owner look the same to the requester; only the log
  // tells them apart.
  eb_->Publish(Topics::kPendingTaskResponse, entry ? entry->task : std::nullopt);
}

void ServiceApp::handleUpdateWrite(const Bus::Update& update) {
  report(update, update.OperationID, "executing");
  // The body is kept as a JSON text holding its base64, sealed.
  const auto json = "\"" + Plix10::Services::base64Encode(update.Data) + "\"";
  // Base64 has no character that JSON must escape, so the added quotes alone make a valid JSON
  // string.
  if (auto error = st_->Put({kUpdatesBucket, update.OperationID}, json, {}, true)) {
    logError(log_->Error(), "Не удалось сохранить данные %s", error);
    // The platform would otherwise see the push executing for ever.
    report(update, update.OperationID, "error", "Не удалось сохранить данные: " + errorText(error));
    return;
  }
  pause();
  if (auto entry = log_->Info(); entry.enabled()) entry.msgf("Апдейт %s успешно сохранён", update.OperationID.c_str());
  report(update, update.OperationID, "done");
}

}  // namespace Nox::App
