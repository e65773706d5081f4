/*
 * Builds the JSON texts that the web GUI sends to the browser. The encode overloads write records
 * filled by this program, with the members in the order of the calls, while reencodeTaskPage takes
 * JSON text from a sibling, checks its shape and writes it anew with known members only. Each call
 * has a JsonWriter of its own, so no state is shared between them.
 */
#include "trevo/cmd/gui/api/gui_records.h"

#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Trevo::Gui {
using Plix10::Services::JsonWriter;
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

// The key is written even without a version, so a sibling that gave no answer shows up as "qu":
// null and not as a missing member.
void writeVersion(JsonWriter& out, const char* name, const std::optional<Clients::ApiVersion>& version) {
  out.key(name);
  if (!version) {
    out.null();
    return;
  }
  out.beginObject()
      .key("service_version")
      .value(version->serviceVersion)
      .key("executable_hash")
      .value(version->executableHash)
      .endObject();
}

// Unlike writeVersion this has no null form: a default-constructed record still becomes an object
// with all five members.
void writeInformation(JsonWriter& out, const char* name, const Clients::ServiceInformation& info) {
  out.key(name)
      .beginObject()
      .key("service_version")
      .value(info.serviceVersion)
      .key("executable_hash")
      .value(info.executableHash)
      .key("cloud_connection_err")
      .value(info.cloudConnectionErr)
      .key("last_task_err")
      .value(info.lastTaskErr)
      .key("fail_status")
      .value(info.failStatus)
      .endObject();
}

// The order comes from names, not from record: {"status": 1, "extra": 2, "task_id": "a"} gives
// task_id, then status, and drops extra. A name that record lacks is skipped, not written as null.
// The record must be a JSON object, which the caller checks.
void writeKnown(JsonWriter& out, const Json::Value& record, std::initializer_list<const char*> names) {
  out.beginObject();
  for (const char* name : names) {
    if (!record.isMember(name)) continue;
    out.key(name);
    Clients::writeJsonValue(out, record[name]);
  }
  out.endObject();
}

}  // namespace

std::string encode(const ApiVersions& record) {
  JsonWriter out;
  out.beginObject();
  writeVersion(out, "qas", record.qas);
  writeVersion(out, "qu", record.qu);
  writeVersion(out, "qg", record.qg);
  out.endObject();
  return out.text(true);
}

std::string encode(const ApiInfo& record) {
  JsonWriter out;
  out.beginObject()
      .key("uuid")
      .value(record.uuid)
      .key("hwid")
      .value(record.hwid)
      .key("login")
      .value(record.login)
      .key("is_authorized")
      .value(record.isAuthorized)
      .endObject();
  return out.text(true);
}

std::string encode(const ServiceInformations& record) {
  JsonWriter out;
  out.beginObject();
  writeInformation(out, "qas", record.qas);
  writeInformation(out, "qu", record.qu);
  writeInformation(out, "qg", record.qg);
  out.endObject();
  return out.text(true);
}

std::string encode(const ApiPingResult& record) {
  JsonWriter out;
  out.beginObject().key("status").value(record.status).key("error_text").value(record.errorText).endObject();
  return out.text(true);
}

std::string encode(const LoginResult& record) {
  JsonWriter out;
  out.beginObject().key("result").value(record.result).key("error_text").value(record.errorText).endObject();
  return out.text(true);
}

std::string encode(const ApiConfig& record) {
  JsonWriter out;
  out.beginObject().key("server_url").value(record.serverUrl);
  // Without a default address the member is left out altogether, where writeVersion would write
  // null.
  if (record.defaultServerUrl) out.key("default_server_url").value(*record.defaultServerUrl);
  out.endObject();
  return out.text(true);
}

// Parses the page, checks the types of its own members, then writes it in a fixed order. A failure
// at any point returns an error and never a partly written text, since the writer is local.
Result<std::string> reencodeTaskPage(const std::string& json) {
  auto page = Plix10::Services::parseJsonStrict(json);
  if (!page) return page.error();
  if (!page->isObject()) return newError("json: cannot unmarshal value into Go value of type api.ApiTasks");
  const Json::Value& tasks = (*page)["tasks"];
  // A missing "tasks" reads as null, so absent and null are both accepted and both come out as
  // null; an empty array stays an empty array.
  if (!tasks.isNull() && !tasks.isArray()) return newError("json: cannot unmarshal into field tasks of type []ApiTask");
  // Null or absent numbers pass here and are written as 0 below. A number such as 10.0 counts as
  // integral, 10.5 does not.
  for (const char* number : {"offset", "limit", "count"})
    if (!(*page)[number].isNull() && !(*page)[number].isIntegral())
      return newError(std::string("json: cannot unmarshal into field ") + number + " of type int64");
  JsonWriter out;
  out.beginObject().key("tasks");
  if (tasks.isNull()) {
    out.null();
  } else {
    out.beginArray();
    for (const auto& task : tasks) {
      // Checked for each element before writeKnown, which looks members up by name and needs an
      // object.
      if (!task.isObject()) return newError("json: cannot unmarshal value into a task record");
      writeKnown(
          out, task,
          {"created_time", "finished_time", "task_id", "transaction_id", "start_time", "deadline_time", "repeat_count",
           "repeat_count_left", "period_sec", "interval_ms", "prevent_delayed", "status", "task", "result"});
    }
    out.endArray();
  }
  for (const char* number : {"offset", "limit", "count"})
    out.key(number).value(static_cast<long long>((*page)[number].asInt64()));
  out.endObject();
  return out.text(true);
}

}  // namespace Trevo::Gui
