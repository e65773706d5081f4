// Task processors and their registry: each method name of a cloud task has
// a constructor that makes a processor for one task from the service
// context.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "services/platform/context.h"
#include "trevo/pkg/tasks/task.h"

namespace Trevo::Tasks {

struct TaskResult {
  Json::Value data;
  const Json::Value& Data() const { return data; }
};

struct TaskOutcome {
  std::optional<TaskResult> result;
  Plix10::Services::Error error;
};

struct TextOutcome {
  std::string text;
  Plix10::Services::Error error;
};

class TaskProcessor {
 public:
  virtual ~TaskProcessor() = default;
  virtual TaskOutcome ProcessTask(const Task& task) = 0;
  virtual TextOutcome ResultString(const Json::Value& data) = 0;
  virtual TextOutcome TaskString(const Json::Value& params) = 0;
};

using TaskProcessorCtor = std::function<std::unique_ptr<TaskProcessor>(const Plix10::Services::Context&)>;

// Replaces an earlier constructor of the same name.
void RegisterTaskProcessor(const std::string& method, TaskProcessorCtor ctor);
// The constructor, or an empty function when the method has none.
TaskProcessorCtor GetTaskProcessorCtor(const std::string& method);

// Logs "Запускается задание %s №%d" and runs the task. A fault escaping the
// processor is reported with the task and the call stack and becomes the
// error "%v:%s" without a result.
TaskOutcome DoProcessTask(TaskProcessor& processor, const Task& task);

}  // namespace Trevo::Tasks
