/*
 * Supplies the processors for the shared method names and registers a factory for each name. The
 * processors share a base that keeps the context and the method name and produces the display
 * texts, and each adds its own ProcessTask. An outcome pairs an optional result with an error, a
 * null error meaning success; one processor throws instead of returning.
 */
#include "trevo/pkg/tasks/shared_processors.h"

#include <stdexcept>

#include "services/platform/time_source.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/tasks/task_error.h"
#include "trevo/pkg/tasks/task_processor.h"

namespace Trevo::Tasks {
using Plix10::Services::Context;
using Plix10::Services::newError;

namespace {

// Processors whose texts are the method's own.
class NamedProcessor : public TaskProcessor {
 public:
  NamedProcessor(Context context, std::string method) : context_(std::move(context)), method_(std::move(method)) {}
  // Null data gives an empty text rather than the word "null".
  TextOutcome ResultString(const Json::Value& data) override {
    return {data.isNull() ? std::string() : compactJson(data), nullptr};
  }
  TextOutcome TaskString(const Json::Value&) override { return {method_, nullptr}; }

 protected:
  Context context_;
  std::string method_;
};

class Unsupported : public NamedProcessor {
 public:
  using NamedProcessor::NamedProcessor;
  TaskOutcome ProcessTask(const Task&) override {
    // This is a plain error and not a TaskError, so WriteResult stores it with code -1 and status
    // "error".
    return {std::nullopt, newError("Метод " + method_ + " не поддерживается в данной версии")};
  }
};

class LogParameters : public NamedProcessor {
 public:
  using NamedProcessor::NamedProcessor;
  TaskOutcome ProcessTask(const Task& task) override {
    // Null params are logged as "{}", like an empty object.
    Log::info("Задание " + method_ + " №" + std::to_string(task.taskId) + ": " +
              (task.params.isNull() ? std::string("{}") : compactJson(task.params)));
    // An empty outcome has no result and a null error, which counts as success.
    return {};
  }
};

class Succeeds : public NamedProcessor {
 public:
  Succeeds(Context context, std::string method, bool withResult)
      : NamedProcessor(std::move(context), std::move(method)), withResult_(withResult) {}
  TaskOutcome ProcessTask(const Task& task) override {
    if (!withResult_) return {};
    Json::Value data(Json::objectValue);
    // The cast picks Json::Value's 64-bit constructor, whatever type int64_t is on the platform.
    data["task_id"] = static_cast<Json::Int64>(task.taskId);
    data["result"] = "ok";
    return {TaskResult{data}, nullptr};
  }

 private:
  bool withResult_;
};

class Fails : public NamedProcessor {
 public:
  Fails(Context context, std::string method, bool withResult)
      : NamedProcessor(std::move(context), std::move(method)), withResult_(withResult) {}
  TaskOutcome ProcessTask(const Task& task) override {
    TaskOutcome outcome;
    // Being a TaskError, this is stored with its own code 1 and text.
    outcome.error = taskError(1, "Задание " + method_ + " завершилось с ошибкой");
    // Error and result are independent, so a failed task can still carry data.
    if (withResult_) {
      Json::Value data(Json::objectValue);
      data["task_id"] = static_cast<Json::Int64>(task.taskId);
      data["result"] = "failed";
      outcome.result = TaskResult{data};
    }
    return outcome;
  }

 private:
  bool withResult_;
};

class WaitsLong : public NamedProcessor {
 public:
  using NamedProcessor::NamedProcessor;
  TaskOutcome ProcessTask(const Task& task) override {
    double seconds = 10;
    // The object check must come first, because jsoncpp does not allow a lookup by name in an
    // array or a plain value. Without a numeric "seconds" the wait stays at 10.
    if (task.params.isObject() && task.params["seconds"].isNumeric()) seconds = task.params["seconds"].asDouble();
    // The cloud's number may be any double; a wait beyond a year is a
    // year (the clock's nanoseconds end after 292), and the service's
    // stop ends any wait anyway.
    constexpr double kLongestSeconds = 365.0 * 24 * 3600;
    // Written as a negation so that NaN, which fails every comparison, also becomes 0 along with
    // negative numbers.
    if (!(seconds > 0)) seconds = 0;
    if (seconds > kLongestSeconds) seconds = kLongestSeconds;
    // Both limits must be applied before this cast, since converting a double that does not fit
    // the integer count is undefined.
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    // A false return means the wait was cut short through the context, and the task then fails as
    // stopped instead of counting as done.
    if (!context_.timeSource()->sleep(wait, context_)) return {std::nullopt, ErrServiceStopped()};
    return {};
  }
};

class Faults : public NamedProcessor {
 public:
  using NamedProcessor::NamedProcessor;
  TaskOutcome ProcessTask(const Task&) override {
    // Leaves by exception, where Fails returns its error in the outcome; a caller has to handle
    // both.
    throw Plix10::Services::Fault("Задание " + method_ + " завершилось аварийно");
  }
};

template <class Processor, class... Extra>
TaskProcessorCtor ctorOf(const std::string& method, Extra... extra) {
  // The method name and extra arguments are captured by value, so the factory can outlive the call
  // that made it. Each call builds a new processor: ctorOf<Succeeds>(name, true) later runs
  // Succeeds(context, name, true).
  return [method, extra...](const Context& context) -> std::unique_ptr<TaskProcessor> {
    return std::make_unique<Processor>(context, method, extra...);
  };
}

}  // namespace

const std::vector<std::string>& unsupportedSharedMethods() {
  // Built once on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::string> methods = {"cache_download",    "cache_clear",       "config_write",
                                                   "config_read",       "uuid_change",       "tasks_get_period_change",
                                                   "server_url_change", "update_from_cache", "run_from_cache",
                                                   "logs_upload",       "send_stat",         "SPA_clear"};
  return methods;
}

void registerSharedTaskProcessors() {
  // The loop reads the same list that callers see, so a name added there is registered without a
  // change here.
  for (const auto& method : unsupportedSharedMethods()) RegisterTaskProcessor(method, ctorOf<Unsupported>(method));
  RegisterTaskProcessor("__log", ctorOf<LogParameters>("__log"));
  RegisterTaskProcessor("__successful_without_result", ctorOf<Succeeds>("__successful_without_result", false));
  RegisterTaskProcessor("__successful_with_result", ctorOf<Succeeds>("__successful_with_result", true));
  RegisterTaskProcessor("__successful_long", ctorOf<WaitsLong>("__successful_long"));
  RegisterTaskProcessor("__failed_without_result", ctorOf<Fails>("__failed_without_result", false));
  RegisterTaskProcessor("__failed_with_result", ctorOf<Fails>("__failed_with_result", true));
  RegisterTaskProcessor("__failed_critical", ctorOf<Faults>("__failed_critical"));
}

}  // namespace Trevo::Tasks
