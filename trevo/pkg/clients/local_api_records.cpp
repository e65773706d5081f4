#include "trevo/pkg/clients/local_api_records.h"

#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Trevo::Clients {
using Plix10::Services::JsonWriter;
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

std::string answer(const JsonWriter& out) { return out.text(true); }

void stamp(JsonWriter& out, const char* name, const std::optional<Shell::TimeStamp>& value) {
  out.key(name);
  if (value)
    out.value(value->text());
  else
    out.null();
}

}  // namespace

void writeJsonValue(JsonWriter& out, const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      out.null();
      break;
    case Json::intValue:
      out.value(static_cast<long long>(value.asInt64()));
      break;
    case Json::uintValue:
      out.value(static_cast<unsigned long long>(value.asUInt64()));
      break;
    case Json::realValue:
      out.value(value.asDouble());
      break;
    case Json::stringValue:
      out.value(value.asString());
      break;
    case Json::booleanValue:
      out.value(value.asBool());
      break;
    case Json::arrayValue:
      out.beginArray();
      for (const auto& item : value) writeJsonValue(out, item);
      out.endArray();
      break;
    case Json::objectValue:
      out.beginObject();
      for (const auto& name : value.getMemberNames()) {
        out.key(name);
        writeJsonValue(out, value[name]);
      }
      out.endObject();
      break;
  }
}

namespace {

Result<Json::Value> object(std::string_view text) {
  auto parsed = Plix10::Services::parseJsonStrict(text);
  if (!parsed) return parsed.error();
  if (!parsed->isObject())
    return newError("json: cannot unmarshal " + std::string(parsed->isArray() ? "array" : "value") + " into a record");
  return parsed;
}

// Reads a record's text members; a member of another kind is an error.
// The decoded object is handed back for members of other kinds.
Plix10::Services::Error readTexts(std::string_view json,
                                  std::initializer_list<std::pair<const char*, std::string*>> members,
                                  Json::Value* decoded = nullptr) {
  auto root = object(json);
  if (!root) return root.error();
  for (const auto& [name, into] : members) {
    const auto& value = (*root)[name];
    if (value.isNull()) continue;
    if (!value.isString())
      return newError(std::string("json: cannot unmarshal into field ") + name + " of type string");
    *into = value.asString();
  }
  if (decoded) *decoded = std::move(*root);
  return nullptr;
}

}  // namespace

std::string encode(const ApiError& record) {
  JsonWriter out;
  out.beginObject().key("error_text").value(record.errorText).endObject();
  return answer(out);
}

std::string encode(const ServiceVersion& record) {
  JsonWriter out;
  out.beginObject().key("service_version").value(record.serviceVersion);
  if (record.driverVersion) out.key("driver_version").value(*record.driverVersion);
  out.key("executable_path").value(record.executablePath);
  out.key("executable_hash").value(record.executableHash).endObject();
  return answer(out);
}

std::string encode(const ApiVersion& record) {
  JsonWriter out;
  out.beginObject()
      .key("service_version")
      .value(record.serviceVersion)
      .key("executable_hash")
      .value(record.executableHash)
      .endObject();
  return answer(out);
}

std::string encode(const ServiceInformation& record) {
  JsonWriter out;
  out.beginObject()
      .key("service_version")
      .value(record.serviceVersion)
      .key("executable_hash")
      .value(record.executableHash)
      .key("cloud_connection_err")
      .value(record.cloudConnectionErr)
      .key("last_task_err")
      .value(record.lastTaskErr)
      .key("fail_status")
      .value(record.failStatus)
      .endObject();
  return answer(out);
}

std::string encode(const Tasks::ApiTasks& record) {
  JsonWriter out;
  out.beginObject().key("tasks").beginArray();
  for (const auto& task : record.tasks) {
    out.beginObject();
    out.key("created_time").value(task.createdTime.text());
    stamp(out, "finished_time", task.finishedTime);
    out.key("task_id").value(static_cast<long long>(task.taskId));
    out.key("transaction_id").value(static_cast<long long>(task.transactionId));
    stamp(out, "start_time", task.startTime);
    stamp(out, "deadline_time", task.deadlineTime);
    out.key("repeat_count").value(task.repeatCount);
    out.key("repeat_count_left").value(task.repeatCountLeft);
    out.key("period_sec").value(task.periodSec);
    out.key("interval_ms").value(task.intervalMs);
    out.key("prevent_delayed").value(task.preventDelayed);
    out.key("status").value(task.status);
    out.key("task").beginObject();
    out.key("class").value(task.task.taskClass);
    out.key("method").value(task.task.method);
    out.key("params");
    writeJsonValue(out, task.task.params.isNull() ? Json::Value(Json::objectValue) : task.task.params);
    out.key("description").value(task.task.description);
    out.endObject();
    out.key("result");
    if (!task.result) {
      out.null();
    } else {
      out.beginObject();
      out.key("code").value(task.result->code);
      out.key("code_description").value(task.result->codeDescription);
      out.key("description").value(task.result->description);
      out.key("data");
      writeJsonValue(out, task.result->data);
      out.endObject();
    }
    out.endObject();
  }
  out.endArray();
  out.key("offset").value(static_cast<long long>(record.offset));
  out.key("limit").value(static_cast<long long>(record.limit));
  out.key("count").value(static_cast<long long>(record.count));
  out.endObject();
  return answer(out);
}

Result<ApiError> decodeApiError(std::string_view json) {
  ApiError record;
  if (auto error = readTexts(json, {{"error_text", &record.errorText}})) return error;
  return record;
}

Result<ServiceVersion> decodeServiceVersion(std::string_view json) {
  ServiceVersion record;
  std::string driver;
  Json::Value root;
  if (auto error = readTexts(json,
                             {{"service_version", &record.serviceVersion},
                              {"driver_version", &driver},
                              {"executable_path", &record.executablePath},
                              {"executable_hash", &record.executableHash}},
                             &root))
    return error;
  if (root.isMember("driver_version")) record.driverVersion = driver;
  return record;
}

Result<ApiVersion> decodeApiVersion(std::string_view json) {
  ApiVersion record;
  if (auto error =
          readTexts(json, {{"service_version", &record.serviceVersion}, {"executable_hash", &record.executableHash}}))
    return error;
  return record;
}

Result<ServiceInformation> decodeServiceInformation(std::string_view json) {
  ServiceInformation record;
  Json::Value root;
  if (auto error = readTexts(json,
                             {{"service_version", &record.serviceVersion},
                              {"executable_hash", &record.executableHash},
                              {"cloud_connection_err", &record.cloudConnectionErr},
                              {"last_task_err", &record.lastTaskErr}},
                             &root))
    return error;
  const auto& fail = root["fail_status"];
  if (!fail.isNull() && !fail.isBool()) return newError("json: cannot unmarshal into field fail_status of type bool");
  record.failStatus = fail.isBool() && fail.asBool();
  return record;
}

}  // namespace Trevo::Clients
