// The update service's task runner. Every 5 s it takes the next queued
// transaction and runs it block by block: prepare, then process and
// rollback while nothing failed, then finally. A failing task without
// skip_on_fail ends its prepare or process block, the rest of the block
// being written "not executed"; tasks a pass leaves without a result come
// back in a later pass, which starts with a clean error state. The runner
// never repeats a task and does not read the timing fields: which tasks
// are due is the storage's choice.
#pragma once

#include <chrono>
#include <memory>

#include "services/platform/context.h"
#include "services/platform/time_source.h"
#include "trevo/pkg/tasks/storage.h"

namespace Trevo::Updater {

inline constexpr std::chrono::seconds kTaskPeriod{5};

// Runs until the service context ends. The processors must be registered
// (registerUpdaterTaskProcessors). A failed result write faults.
void ProcessTasks(const Plix10::Services::Context& serviceContext,
                  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime());

// One transaction; false when a service stop cut it short.
bool doProcessTasks(Tasks::Storage& storage, const Tasks::Transaction& transaction,
                    const Plix10::Services::Context& serviceContext);

enum class Next { GoOn, Stop };

// Records one task's outcome. Faults when the result cannot be written.
Next processTaskResult(Tasks::Storage& storage, const Tasks::Task& task, bool processed,
                       const std::optional<Tasks::TaskResult>& result, const Plix10::Services::Error& error);

}  // namespace Trevo::Updater
