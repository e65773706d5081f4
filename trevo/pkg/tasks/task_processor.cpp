/*
 * Keeps a process-wide table from method name to processor constructor and runs one task through a
 * processor inside a catch-all. Registration takes the lock exclusively and lookup takes it
 * shared. Exceptions end in reportedFault, which sends a crash event, logs, and returns an outcome
 * with an error and no result.
 */
#include "trevo/pkg/tasks/task_processor.h"

#include <map>
#include <shared_mutex>

#include "services/crash/crash_reporter.h"
#include "services/crash/crash_settings.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/tasks/task_error.h"

namespace Trevo::Tasks {
using Plix10::Services::Error;
using Plix10::Services::newError;

namespace {

std::shared_mutex registryMutex;

// Built on first call, so a registration made during static initialisation finds a live map.
// Callers hold registryMutex.
std::map<std::string, TaskProcessorCtor>& registry() {
  static std::map<std::string, TaskProcessorCtor> processors;
  return processors;
}

TaskOutcome reportedFault(const Task& task, const std::string& fault, const std::string& stack) {
  Plix10::Services::processReporter()->capture({fault, stack, {{"task", encodeTask(task)}, {"stack", stack}}});
  Log::error(fault + ":" + stack);
  return {std::nullopt, newError(fault + ":" + stack)};
}

}  // namespace

const Error& ErrServiceStopped() {
  static const Error error = newError("задание прервано выключением сервиса");
  return error;
}

void RegisterTaskProcessor(const std::string& method, TaskProcessorCtor ctor) {
  std::unique_lock lock(registryMutex);
  registry()[method] = std::move(ctor);
}

TaskProcessorCtor GetTaskProcessorCtor(const std::string& method) {
  std::shared_lock lock(registryMutex);
  const auto found = registry().find(method);
  // Returns a copy made under the lock, so the caller can invoke it while another thread replaces
  // the entry.
  return found == registry().end() ? TaskProcessorCtor() : found->second;
}

TaskOutcome DoProcessTask(TaskProcessor& processor, const Task& task) {
  Log::info("Запускается задание " + task.method + " №" + std::to_string(task.taskId));
  try {
    return processor.ProcessTask(task);
  } catch (const Plix10::Services::Fault& fault) {
    // A Fault brings its own stack; the handlers below can only take one here, after unwinding.
    return reportedFault(task, fault.text(), fault.stack());
  } catch (const std::exception& fault) {
    return reportedFault(task, fault.what(), Plix10::Services::currentStack());
  } catch (...) {
    return reportedFault(task, "unknown fault", Plix10::Services::currentStack());
  }
}

}  // namespace Trevo::Tasks
