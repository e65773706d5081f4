/*
 * Takes queued transactions from the storage, runs their tasks through the registered processors
 * and writes the results back. ProcessTasks sleeps, fetches one transaction and passes it to
 * doProcessTasks, which drives a single BlockRun through the four blocks. Each task that was tried
 * goes on to processTaskResult, which records it and says whether to continue. The error state and
 * the stop flag in BlockRun carry over between blocks and decide which of them still run.
 */
#include "trevo/cmd/updater/runner/process_tasks.h"

#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/service/service_context.h"
#include "trevo/pkg/shell/service_status.h"
#include "trevo/pkg/tasks/task_error.h"

namespace Trevo::Updater {

using Plix10::Services::Context;
using Plix10::Services::Error;

namespace {

// Nothing in the runner catches this exception, so a result that cannot be stored ends the whole
// loop.
void writeOrFault(Tasks::Storage& storage, const Tasks::Task& task, const std::optional<Tasks::TaskResult>& result,
                  const Error& error) {
  if (auto failed = Tasks::WriteResult(storage, task, result, error))
    throw Plix10::Services::Fault(Plix10::Services::errorText(failed));
}

// Holds references to the caller's storage and context, so it must not outlive the call that made
// it.
struct BlockRun {
  Tasks::Storage& storage;
  const Context& context;
  // The transaction's error state: the last task with a processor.
  Error errorState;
  // Once set, no further block is started, not even finally.
  bool stopped = false;

  // Runs one task; false when the service is stopping.
  bool runTask(const Tasks::Task& task) {
    // An unknown method gives no processor and leaves errorState as it was, so it does not count
    // as a failure that ends the block.
    const auto ctor = Tasks::GetTaskProcessorCtor(task.method);
    Tasks::TaskOutcome outcome;
    if (ctor) {
      const auto processor = ctor(context);
      outcome = Tasks::DoProcessTask(*processor, task);
      // A success clears the error of an earlier task. After "fail, skip" and "ok" the next block
      // may run; after "ok" and "fail, skip" it may not.
      errorState = outcome.error;
    }
    if (processTaskResult(storage, task, bool(ctor), outcome.result, outcome.error) == Next::Stop) {
      stopped = true;
      return false;
    }
    return true;
  }

  // prepare and process: a failure without skip_on_fail ends the block.
  void runStopping(const std::optional<Tasks::TaskBlock>& block) {
    if (!block) return;
    const auto& tasks = block->tasks;
    for (size_t i = 0; i < tasks.size(); ++i) {
      if (!runTask(tasks[i])) return;
      if (errorState && !tasks[i].skipOnFail) {
        // With three tasks and a failure at index 1, only index 2 is written here. The failed task
        // already has its result from runTask.
        for (size_t rest = i + 1; rest < tasks.size(); ++rest)
          writeOrFault(storage, tasks[rest], std::nullopt,
                       Tasks::taskError(Tasks::kCodeNotExecuted, "Задание не выполнялось"));
        return;
      }
    }
  }

  // rollback and finally: every task runs.
  void runAll(const std::optional<Tasks::TaskBlock>& block) {
    if (!block) return;
    for (const auto& task : block->tasks)
      if (!runTask(task)) return;
  }
};

}  // namespace

Next processTaskResult(Tasks::Storage& storage, const Tasks::Task& task, bool processed,
                       const std::optional<Tasks::TaskResult>& result, const Error& error) {
  auto& status = Shell::serviceInfoErrors();
  // Clears the message of the previous task, so the status shows an error only until the next
  // outcome arrives.
  status.setLastTask("", false);
  if (!processed) {
    writeOrFault(storage, task, std::nullopt,
                 Tasks::taskError(Tasks::kCodeUnknownMethod, "Неизвестный метод в задании"));
    return Next::GoOn;
  }
  const auto id = std::to_string(task.taskId);
  // Tested before the general error branch, because an interrupted task must get no result: it
  // stays in the queue for a later pass.
  if (error && Plix10::Services::errorIs(error, Tasks::ErrServiceStopped())) {
    const auto text = "Задание №" + id + " прервано из-за завершения приложения";
    Log::warn(text);
    status.setLastTask(text, true);
    return Next::Stop;
  }
  if (error) {
    const auto text = "Задание №" + id + " завершено с ошибкой [" + Plix10::Services::errorText(error) + "]";
    Log::error(text);
    status.setLastTask(text, false);
  } else if (Log::enabled(Log::Level::Info)) {
    Log::info("Задание №" + id + " завершено без ошибок");
  }
  writeOrFault(storage, task, result, error);
  return Next::GoOn;
}

// If prepare ends with an error, process and rollback are left out but finally still runs. A stop
// leaves out all that remains.
bool doProcessTasks(Tasks::Storage& storage, const Tasks::Transaction& transaction, const Context& serviceContext) {
  BlockRun run{storage, serviceContext, nullptr};
  run.runStopping(transaction.prepare);
  if (!run.stopped && !run.errorState) run.runStopping(transaction.process);
  if (!run.stopped && !run.errorState) run.runAll(transaction.rollback);
  if (!run.stopped) run.runAll(transaction.finally);
  return !run.stopped;
}

void ProcessTasks(const Context& serviceContext, std::shared_ptr<Plix10::Services::TimeSource> time) {
  const auto values = Service::serviceValues(serviceContext);
  if (!values || !values->storage) throw Plix10::Services::Fault("хранилище заданий недоступно");
  auto& storage = *values->storage;
  // The sleep comes first, so the first look at the queue is one period after the start. A false
  // return ends the loop.
  while (time->sleep(kTaskPeriod, serviceContext)) {
    auto transaction = storage.GetNextTransaction();
    if (!transaction) {
      // A failed read does not end the runner; the queue is read again after the next period.
      Log::error("Ошибка чтения списка задач - " + Plix10::Services::errorText(transaction.error()));
      continue;
    }
    doProcessTasks(storage, *transaction, serviceContext);
  }
}

}  // namespace Trevo::Updater
