#include "trevo/pkg/clients/local_api_records.h"

#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Trevo::Clients {
using Plix10::Services::JsonWriter;
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

std::string answer(const JsonWriter& out)
{
    return out.text(true);
}

void stamp(JsonWriter& out, const char* name, const std::optional<Shell::TimeStamp>& value)
{
    out.key(name);
    if (value)
        out.value(value->text());
    else
        out.null();
}

}  // namespace

void writeJsonValue(JsonWriter& out, const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue: out.null(); break;
    case Json::intValue: out.value(static_cast<long long>(value.asInt64())); break;
    case Json::uintValue: out.value(static_cast<unsigned long long>(value.asUInt64())); break;
    case Json::realValue: out.value(value.asDouble()); break;
    case Json::stringValue: out.value(value.asString()); break;
    case Json::booleanValue: out.value(value.asBool()); break;
    case Json::arrayValue:
        out.beginArray();
        for (const auto& item : value)
            writeJsonValue(out, item);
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

Result<Json::Value> object(std::string_view text)
{
    auto parsed = Plix10::Services::parseJsonStrict(text);
    if (!parsed)
        return parsed.error();
    if (!parsed->isObject())
        return newError("json: cannot unmarshal " + std::string(parsed->isArray() ? "array" : "value") +
                        " into a record");
    return parsed;
}

// Reads a text member; false (and an error) when it is of another kind.
bool text(const Json::Value& root, const char* name, std::string& into, Plix10::Services::Error& error)
{
    const auto& value = root[name];
    if (value.isNull())
        return true;
    if (!value.isString()) {
        error = newError(std::string("json: cannot unmarshal into field ") + name + " of type string");
        return false;
    }
    into = value.asString();
    return true;
}

}  // namespace

std::string encode(const ApiError& record)
{
    JsonWriter out;
    out.beginObject().key("error_text").value(record.errorText).endObject();
    return answer(out);
}

std::string encode(const ServiceVersion& record)
{
    JsonWriter out;
    out.beginObject().key("service_version").value(record.serviceVersion);
    if (record.driverVersion)
        out.key("driver_version").value(*record.driverVersion);
    out.key("executable_path").value(record.executablePath);
    out.key("executable_hash").value(record.executableHash).endObject();
    return answer(out);
}

std::string encode(const ApiVersion& record)
{
    JsonWriter out;
    out.beginObject()
        .key("service_version")
        .value(record.serviceVersion)
        .key("executable_hash")
        .value(record.executableHash)
        .endObject();
    return answer(out);
}

std::string encode(const ServiceInformation& record)
{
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

std::string encode(const Tasks::ApiTasks& record)
{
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

Result<ApiError> decodeApiError(std::string_view json)
{
    auto root = object(json);
    if (!root)
        return root.error();
    ApiError record;
    Plix10::Services::Error error;
    if (!text(*root, "error_text", record.errorText, error))
        return error;
    return record;
}

Result<ServiceVersion> decodeServiceVersion(std::string_view json)
{
    auto root = object(json);
    if (!root)
        return root.error();
    ServiceVersion record;
    Plix10::Services::Error error;
    std::string driver;
    if (!text(*root, "service_version", record.serviceVersion, error) ||
        !text(*root, "driver_version", driver, error) || !text(*root, "executable_path", record.executablePath, error) ||
        !text(*root, "executable_hash", record.executableHash, error))
        return error;
    if (root->isMember("driver_version"))
        record.driverVersion = driver;
    return record;
}

Result<ApiVersion> decodeApiVersion(std::string_view json)
{
    auto root = object(json);
    if (!root)
        return root.error();
    ApiVersion record;
    Plix10::Services::Error error;
    if (!text(*root, "service_version", record.serviceVersion, error) ||
        !text(*root, "executable_hash", record.executableHash, error))
        return error;
    return record;
}

Result<ServiceInformation> decodeServiceInformation(std::string_view json)
{
    auto root = object(json);
    if (!root)
        return root.error();
    ServiceInformation record;
    Plix10::Services::Error error;
    if (!text(*root, "service_version", record.serviceVersion, error) ||
        !text(*root, "executable_hash", record.executableHash, error) ||
        !text(*root, "cloud_connection_err", record.cloudConnectionErr, error) ||
        !text(*root, "last_task_err", record.lastTaskErr, error))
        return error;
    const auto& fail = (*root)["fail_status"];
    if (!fail.isNull() && !fail.isBool())
        return newError("json: cannot unmarshal into field fail_status of type bool");
    record.failStatus = fail.isBool() && fail.asBool();
    return record;
}

}  // namespace Trevo::Clients
