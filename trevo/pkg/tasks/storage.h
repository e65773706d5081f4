// The task storage of a Trevo service: what the cloud exchange, the runner
// and the local API need of it. The SQLite implementation lives in
// trevo/pkg/storage.
#pragma once

#include <optional>

#include "trevo/pkg/shell/time_stamp.h"
#include "trevo/pkg/tasks/task.h"
#include "trevo/pkg/tasks/task_processor.h"

namespace Trevo::Tasks {

struct PaginationInfo {
  int64_t offset = 0;
  int64_t limit = -1;
  int64_t count = 0;
};

struct ApiTaskBody {
  std::string taskClass;
  std::string method;
  Json::Value params{Json::objectValue};
  std::string description;
};

struct ApiTaskResult {
  int32_t code = 0;
  std::string codeDescription;
  std::string description;
  Json::Value data;  // null when none is stored
};

// One stored task as the local APIs show it.
struct ApiTask {
  Shell::TimeStamp createdTime;
  std::optional<Shell::TimeStamp> finishedTime;
  int64_t taskId = 0;
  int64_t transactionId = 0;
  std::optional<Shell::TimeStamp> startTime, deadlineTime;
  int32_t repeatCount = 0, repeatCountLeft = 0, periodSec = 0, intervalMs = 0;
  bool preventDelayed = false;
  std::string status;
  ApiTaskBody task;
  std::optional<ApiTaskResult> result;
};

struct ApiTasks {
  std::vector<ApiTask> tasks;
  int64_t offset = 0, limit = 0, count = 0;
};

// A finished task's result on its way to the cloud.
struct TaskResultRecord {
  int64_t rowId = 0;
  int64_t taskId = 0;
  int64_t transactionId = 0;
  std::string status;
  int32_t code = 0;
  std::string description;
  Json::Value data;
  Shell::TimeStamp finishedTime;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // Stores all the transaction's tasks ("idle") or none, and moves the
  // last server task id on.
  virtual Plix10::Services::Error AddTransaction(const Transaction& transaction) = 0;
  virtual Plix10::Services::Result<Transaction> GetNextTransaction() = 0;
  virtual Plix10::Services::Result<int64_t> GetLastTaskServerID() = 0;
  virtual Plix10::Services::Result<std::vector<Task>> GetTasks(int64_t first, int64_t last) = 0;
  virtual Plix10::Services::Result<std::vector<ApiTask>> GetTasksFullInfo(PaginationInfo& page) = 0;
  virtual Plix10::Services::Error SetTaskResult(const Task& task, const std::string& status) = 0;
  // Finished results the cloud has not acknowledged yet, oldest first.
  virtual Plix10::Services::Result<std::vector<TaskResultRecord>> GetUnsentResults(size_t most) = 0;
  virtual Plix10::Services::Error MarkResultsSent(const std::vector<int64_t>& rowIds) = 0;
};

// Maps the processor's outcome onto the task (code, description, data,
// status) and stores it finished: no error "success" with code 0; a
// TaskError its code and description, "not_executed" for the not-executed
// code and "error" otherwise; any other error code -1 and its text, "error".
Plix10::Services::Error WriteResult(Storage& storage, Task task, const std::optional<TaskResult>& result,
                                    const Plix10::Services::Error& error);

}  // namespace Trevo::Tasks
