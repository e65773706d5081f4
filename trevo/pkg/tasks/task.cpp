/*
 * Converts transactions between JSON text and the Transaction and Task types. Decoding parses the
 * text, then checks each field's type; a helper that meets a wrong type throws, and
 * decodeTransaction turns that into an error result, so one bad field rejects the whole
 * transaction. Missing and null fields both take default values. Encoding uses the same keys, and
 * leaves out what decoding derives from a task's surroundings.
 */
#include "trevo/pkg/tasks/task.h"

#include <limits>

#include <json/writer.h>

#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Trevo::Tasks {
using Plix10::Services::JsonWriter;
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

// A decode failure, thrown only inside this file and caught at its entry.
struct DecodeError {
  std::string text;
};

// Never returns, which lets readInt end in a call to it without a return value.
[[noreturn]] void refuse(const std::string& field, const char* kind) {
  throw DecodeError{"json: cannot unmarshal into field " + field + " of type " + kind};
}

// A real number with a whole value passes, so 5.0 reads as 5 while 5.5 is refused. Numbers outside
// low to high are refused, never truncated: 3000000000 fails for an int32 field.
int64_t readInt(const Json::Value& value, const std::string& field, int64_t low, int64_t high, const char* kind) {
  if (value.isNull()) return 0;
  if (!value.isIntegral()) refuse(field, kind);
  // An integer above the int64 range is integral but fails this test, and falls through to the
  // refusal.
  if (value.isInt64()) {
    const auto number = value.asInt64();
    if (number >= low && number <= high) return number;
  }
  refuse(field, kind);
}

bool readBool(const Json::Value& value, const std::string& field) {
  if (value.isNull()) return false;
  // There is no conversion: 0, 1 and "true" are refused.
  if (!value.isBool()) refuse(field, "bool");
  return value.asBool();
}

std::string readString(const Json::Value& value, const std::string& field) {
  if (value.isNull()) return {};
  if (!value.isString()) refuse(field, "string");
  return value.asString();
}

Task readTask(const Json::Value& value) {
  // Must precede the lookups below, which jsoncpp permits only on an object or null. Since value
  // is const, a missing key reads as null and is not inserted.
  if (!value.isObject()) refuse("tasks", "Task");
  Task task;
  constexpr auto i32min = std::numeric_limits<int32_t>::min(), i32max = std::numeric_limits<int32_t>::max();
  task.taskId = readInt(value["task_id"], "Task.task_id", std::numeric_limits<int64_t>::min(),
                        std::numeric_limits<int64_t>::max(), "int64");
  task.method = readString(value["method"], "Task.method");
  task.skipOnFail = readBool(value["skip_on_fail"], "Task.skip_on_fail");
  const auto& params = value["params"];
  if (!params.isNull() && !params.isObject()) refuse("Task.params", "map[string]interface {}");
  // Null params stay null, distinct from an empty object, and writeTask keeps the difference.
  task.params = params;
  task.delayToDateTime = readString(value["delayToDateTime"], "Task.delayToDateTime");
  task.delayUpToDateTime = readString(value["delayUpToDateTime"], "Task.delayUpToDateTime");
  // The range was checked in readInt, so the narrowing cast loses nothing.
  task.repeatCount = static_cast<int32_t>(readInt(value["repeatCount"], "Task.repeatCount", i32min, i32max, "int32"));
  task.periodSec = static_cast<int32_t>(readInt(value["periodSec"], "Task.periodSec", i32min, i32max, "int32"));
  task.intervalMs = static_cast<int32_t>(readInt(value["intervalMs"], "Task.intervalMs", i32min, i32max, "int32"));
  task.preventDelayedTasks = readBool(value["preventDelayedTasks"], "Task.preventDelayedTasks");
  // Not a JSON field: a decoded task starts with all its repeats left.
  task.repeatsLeft = task.repeatCount;
  return task;
}

// Block name, transaction id and repeatsLeft are not written; decoding sets them again from the
// enclosing transaction and repeatCount.
void writeTask(JsonWriter& out, const Task& task) {
  out.beginObject();
  out.key("task_id").value(static_cast<long long>(task.taskId));
  out.key("method").value(task.method);
  out.key("skip_on_fail").value(task.skipOnFail);
  out.key("params");
  if (task.params.isNull())
    out.null();
  else
    out.raw(compactJson(task.params));
  out.key("delayToDateTime").value(task.delayToDateTime);
  out.key("delayUpToDateTime").value(task.delayUpToDateTime);
  out.key("repeatCount").value(task.repeatCount);
  out.key("periodSec").value(task.periodSec);
  out.key("intervalMs").value(task.intervalMs);
  out.key("preventDelayedTasks").value(task.preventDelayedTasks);
  out.endObject();
}

}  // namespace

std::string compactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  // An empty indentation makes the writer put everything on one line.
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Null means an unknown name. A known but absent block gives a valid pointer to an empty optional,
// which the caller can fill in place.
std::optional<TaskBlock>* Transaction::block(std::string_view name) {
  if (name == "prepare") return &prepare;
  if (name == "process") return &process;
  if (name == "rollback") return &rollback;
  if (name == "finally") return &finally;
  return nullptr;
}

size_t Transaction::taskCount() const {
  size_t count = 0;
  for (const auto& [name, block] : blocks())
    if (*block) count += (*block)->tasks.size();
  return count;
}

Result<Transaction> decodeTransaction(std::string_view json) {
  // A blank body is an empty transaction and not a parse error; a JSON null is treated alike
  // below.
  if (json.find_first_not_of(" \t\r\n") == std::string_view::npos) return Transaction{};
  auto parsed = Plix10::Services::parseJsonStrict(json);
  if (!parsed) return parsed.error();
  const Json::Value& root = *parsed;
  if (root.isNull()) return Transaction{};
  try {
    if (!root.isObject()) refuse("", "Transaction");
    Transaction transaction;
    // Read before the blocks, because every task in them gets a copy of this id.
    transaction.transactionId =
        readInt(root["transaction_id"], "Transaction.transaction_id", std::numeric_limits<int64_t>::min(),
                std::numeric_limits<int64_t>::max(), "int64");
    for (const char* name : {"prepare", "process", "rollback", "finally"}) {
      const auto& value = root[name];
      // A missing or null block stays absent, while {"prepare":{}} gives a present block with no
      // tasks.
      if (value.isNull()) continue;
      if (!value.isObject()) refuse(std::string("Transaction.") + name, "TaskBlock");
      TaskBlock block;
      const auto& tasks = value["tasks"];
      if (!tasks.isNull() && !tasks.isArray()) refuse(std::string("Transaction.") + name + ".tasks", "[]Task");
      // Null tasks iterate as an empty list, so they need no case of their own.
      for (const auto& task : tasks) {
        block.tasks.push_back(readTask(task));
        block.tasks.back().block = name;
        block.tasks.back().transactionId = transaction.transactionId;
      }
      *transaction.block(name) = std::move(block);
    }
    return transaction;
  } catch (const DecodeError& error) {
    return newError(error.text);
  }
}

std::string encodeTransaction(const Transaction& transaction) {
  JsonWriter out;
  out.beginObject();
  out.key("transaction_id").value(static_cast<long long>(transaction.transactionId));
  for (const auto& [name, block] : transaction.blocks()) {
    // Absent blocks are left out, but a present empty one is written with an empty tasks array, so
    // it is present again after decoding.
    if (!*block) continue;
    out.key(name).beginObject().key("tasks").beginArray();
    for (const auto& task : (*block)->tasks) writeTask(out, task);
    out.endArray().endObject();
  }
  out.endObject();
  return out.text();
}

// Gives the same object form as an element of a block's tasks array.
std::string encodeTask(const Task& task) {
  JsonWriter out;
  writeTask(out, task);
  return out.text();
}

}  // namespace Trevo::Tasks
