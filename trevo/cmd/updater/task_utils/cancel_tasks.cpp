/*
 * Cancels stored tasks by writing them a result, on request of a local API route. TaskCancel
 * parses the id with parseInt64 and passes it to CancelTasks as both ends of the range;
 * CancelTasks finds the storage through the request's service context. Errors come back as values,
 * and TaskCancel turns them into a 500 answer.
 */
#include "trevo/cmd/updater/task_utils/cancel_tasks.h"

#include <charconv>
#include <limits>

#include <httplib.h>

#include "services/platform/go_format.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/shell/service_status.h"
#include "trevo/pkg/tasks/task_error.h"

namespace Trevo::Updater {

using Plix10::Services::Error;
using Plix10::Services::newError;

Plix10::Services::Result<int64_t> parseInt64(const std::string& text) {
  const auto quoted = "strconv.ParseInt: parsing " + Plix10::Services::goQuote(text) + ": ";
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Checking the digits by hand also refuses "+-5", whose rest from_chars would accept once the
  // plus is skipped.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return newError(quoted + "invalid syntax");
  int64_t value = 0;
  // from_chars takes a leading minus but no plus. Reading front() is valid because empty text was
  // refused above.
  const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
  const auto [end, code] = std::from_chars(begin, text.data() + text.size(), value);
  if (code == std::errc::result_out_of_range) return newError(quoted + "value out of range");
  if (code != std::errc() || end != text.data() + text.size()) return newError(quoted + "invalid syntax");
  return value;
}

Error CancelTasks(const Plix10::Services::Context& context, int64_t first, int64_t last) {
  const auto values = Service::serviceValues(context);
  if (!values || !values->storage) return newError("хранилище заданий недоступно");
  auto& storage = *values->storage;
  const auto lastKnown = storage.GetLastTaskServerID();
  if (!lastKnown) return lastKnown.error();
  // With 12 as the last known id, 50 to 60 becomes 12 to 60, and 0 to 0 becomes 0 to 12.
  if (first > *lastKnown) first = *lastKnown;
  if (last == 0) last = *lastKnown;
  auto tasks = storage.GetTasks(first, last);
  if (!tasks) {
    const auto text = "Ошибка чтения списка задач - " + Plix10::Services::errorText(tasks.error());
    Log::error(text);
    Shell::serviceInfoErrors().setLastTask(text, true);
    return tasks.error();
  }
  for (const auto& task : *tasks) {
    // The storage's range read marks a task without a stored result with
    // the largest code; any stored result reads as code 0.
    if (task.resultCode != std::numeric_limits<int32_t>::max()) continue;
    // The first failing write ends the loop; tasks cancelled before it stay cancelled.
    if (auto error = Tasks::WriteResult(storage, task, std::nullopt,
                                        Tasks::taskError(Tasks::kCodeCancelled, "Задание отменено")))
      return error;
  }
  return {};
}

void TaskCancel(const Server::ApiRequest& request, httplib::Response& response) {
  // A missing id is parsed as empty text, so it gets the invalid syntax answer too.
  const auto id = parseInt64(request.http.has_param("id") ? request.http.get_param_value("id") : std::string());
  if (!id) {
    Server::answerError(response, 500, Plix10::Services::errorText(id.error()));
    return;
  }
  if (Log::enabled(Log::Level::Info)) Log::info("Локальная отмена задания в очереди " + std::to_string(*id));
  if (auto error = CancelTasks(request.context, *id, *id)) {
    Server::answerError(response, 500, Plix10::Services::errorText(error));
    return;
  }
  Server::answerJson(response, 200, "null\n");
}

}  // namespace Trevo::Updater
