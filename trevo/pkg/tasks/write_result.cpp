/*
 * Turns a task's outcome into the stored code, description and status, works on its own copy of
 * the task, and returns whatever the storage answers.
 */
#include "trevo/pkg/tasks/storage.h"
#include "trevo/pkg/tasks/task_error.h"

namespace Trevo::Tasks {
using Plix10::Services::Error;

Error WriteResult(Storage& storage, Task task, const std::optional<TaskResult>& result, const Error& error) {
  std::string status = "success";
  task.resultCode = 0;
  task.resultDescription.clear();
  // Only an error that is itself a TaskError counts; a coded one merely found through another
  // error takes the -1 branch, keeping the outer text.
  if (const auto coded = Plix10::Services::errorAs<TaskError>(error); error && coded && coded == error) {
    task.resultCode = coded->code;
    task.resultDescription = coded->description;
    status = coded->code == kCodeNotExecuted ? "not_executed" : "error";
  } else if (error) {
    task.resultCode = -1;
    task.resultDescription = Plix10::Services::errorText(error);
    status = "error";
  }
  if (result)
    task.resultData = result->data;
  else
    task.resultData.reset();
  task.finished = true;
  task.status = status;
  return storage.SetTaskResult(task, status);
}

}  // namespace Trevo::Tasks
