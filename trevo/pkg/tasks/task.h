// A task of a cloud transaction and the transaction itself, with the JSON
// form the cloud sends (the future Trevo agent reads the same).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.h>

#include "services/platform/error.h"

namespace Trevo::Tasks {

struct Task {
  int64_t taskId = 0;
  std::string method;
  bool skipOnFail = false;
  Json::Value params;  // an object, or null when the task has none
  std::string delayToDateTime;
  std::string delayUpToDateTime;
  int32_t repeatCount = 0;
  int32_t periodSec = 0;
  int32_t intervalMs = 0;
  bool preventDelayedTasks = false;

  // Not in the cloud's JSON: what the storage keeps beside the task.
  int64_t rowId = 0;
  int64_t transactionId = 0;
  std::string block;  // "prepare", "process", "rollback" or "finally"
  std::string status;
  int32_t resultCode = 0;
  std::string resultDescription;
  std::optional<Json::Value> resultData;
  int32_t repeatsLeft = 0;
  bool finished = false;
};

struct TaskBlock {
  std::vector<Task> tasks;
};

struct Transaction {
  int64_t transactionId = 0;
  std::optional<TaskBlock> prepare, process, rollback, finally;

  // The blocks with their names, in the order they run.
  std::vector<std::pair<const char*, const std::optional<TaskBlock>*>> blocks() const {
    return {{"prepare", &prepare}, {"process", &process}, {"rollback", &rollback}, {"finally", &finally}};
  }
  std::optional<TaskBlock>* block(std::string_view name);
  size_t taskCount() const;
  bool empty() const { return transactionId == 0 && taskCount() == 0; }
};

// Strict, whole or nothing: a text that does not decode is an error and no
// part of it is taken. Empty text and null are the empty transaction.
Plix10::Services::Result<Transaction> decodeTransaction(std::string_view json);
std::string encodeTransaction(const Transaction& transaction);
// A JSON value in one line, as stored and sent.
std::string compactJson(const Json::Value& value);
// The task's own JSON form (for crash reports and logs).
std::string encodeTask(const Task& task);

}  // namespace Trevo::Tasks
