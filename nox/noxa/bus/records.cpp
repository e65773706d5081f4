/*
 * Turns bus records into JSON text and reads four of them back. Encoders write their keys in a
 * fixed order through a JsonWriter. Decoders parse the text into a RecordReader and chain one call
 * per key; the first error sticks, turns the remaining calls into no-ops, and finish returns
 * either that error or the filled record. A key is spelled out separately in encoder and decoder,
 * so the two must be changed together.
 */
#include "nox/noxa/bus/records.h"

#include "services/platform/base64.h"
#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Nox::Bus {
namespace {

using Plix10::Services::Error;
using Plix10::Services::JsonWriter;
using Plix10::Services::newError;
using Plix10::Services::Result;

// Leaves the key out for an empty value. Reading loses nothing by it, since a missing key leaves
// the field at its empty default.
void optionalText(JsonWriter& writer, const char* key, const std::string& value) {
  if (!value.empty()) writer.key(key).value(value);
}

// Reads the members of one record as Go's decoder does: a missing or null
// member leaves the field, a member of another kind refuses the record.
class RecordReader {
 public:
  // Errors are kept, not thrown, so decoders can chain reads without a check. Only the pointer to
  // typeName is stored, so it must outlive the reader; the decoders pass literals.
  RecordReader(std::string_view json, const char* typeName) : typeName_(typeName) {
    auto parsed = Plix10::Services::parseJsonStrict(json);
    if (!parsed) {
      error_ = parsed.error();
      return;
    }
    root_ = *parsed;
    // A bare null is accepted and yields a record of defaults, while an array or a number such as
    // 5 is refused.
    if (!root_.isObject() && !root_.isNull())
      error_ = Plix10::Services::jsonUnmarshalError(root_, std::string("Go value of type bus.") + typeName_);
  }

  RecordReader& text(const char* key, std::string& target) {
    if (const auto* value = member(key, "string", &Json::Value::isString)) target = value->asString();
    return *this;
  }
  RecordReader& boolean(const char* key, bool& target) {
    if (const auto* value = member(key, "bool", &Json::Value::isBool)) target = value->asBool();
    return *this;
  }
  // A number that doesn't fit is refused, not cut down: 2147483648 is one too many, and 1.5 is no
  // integer.
  RecordReader& int32(const char* key, int32_t& target) {
    if (const auto* value = member(key, "int32", &Json::Value::isInt)) target = value->asInt();
    return *this;
  }
  // Can fail in two ways: the member isn't a string, or the string isn't base64. "aGk=" gives the
  // two bytes "hi"; on failure the target keeps its value.
  RecordReader& bytes(const char* key, std::string& target) {
    if (const auto* value = member(key, "[]uint8", &Json::Value::isString)) {
      auto decoded = Plix10::Services::base64Decode(value->asString());
      if (decoded)
        target = std::move(*decoded);
      else if (!error_)
        error_ = decoded.error();
    }
    return *this;
  }
  const Error& error() const { return error_; }

 private:
  // Finds a member and checks its kind with the given Json::Value test. Null means "leave the
  // field alone", whether an earlier error, a missing key, a null or a wrong kind caused it; only
  // the last sets an error. The pointer leads into root_, so it is good only as long as the
  // reader.
  const Json::Value* member(const char* key, const char* type, bool (Json::Value::*fits)() const) {
    // The order matters: isMember may be asked only of an object or null, and indexing with an
    // absent key would insert it into root_.
    if (error_ || !root_.isObject() || !root_.isMember(key) || root_[key].isNull()) return nullptr;
    const auto& value = root_[key];
    if (!(value.*fits)()) {
      error_ = Plix10::Services::jsonUnmarshalError(
          value, std::string("Go struct field ") + typeName_ + "." + key + " of type " + type);
      return nullptr;
    }
    return &value;
  }

  const char* typeName_;
  Json::Value root_;
  Error error_;
};

// Fields read before an error are dropped with the record: {"ID":"a","Status":5} gives the caller
// the error about Status and no half-filled task.
template <class T>
Result<T> finish(const RecordReader& reader, T record) {
  if (reader.error()) return reader.error();
  return record;
}

}  // namespace

std::string toJson(const Session& session) {
  JsonWriter writer;
  writer.beginObject();
  optionalText(writer, "session_id", session.SID);
  optionalText(writer, "id", session.ID);
  optionalText(writer, "app_name", session.AppName);
  optionalText(writer, "version", session.Version);
  writer.endObject();
  return writer.text();
}

std::string toJson(const BusinessApp& app) {
  JsonWriter writer;
  writer.beginObject();
  optionalText(writer, "session_id", app.SID);
  optionalText(writer, "id", app.ID);
  optionalText(writer, "app_uid", app.AppUID);
  optionalText(writer, "app_name", app.AppName);
  // Written only when true; a missing key reads back as false, the field's default.
  if (app.Verify) writer.key("verify").value(true);
  optionalText(writer, "version", app.Version);
  writer.endObject();
  return writer.text();
}

// Unlike the session, a task shows its main keys even when they are empty. Null for empty Data
// reads back as empty, because the reader skips nulls.
std::string toJson(const Task& task) {
  JsonWriter writer;
  writer.beginObject()
      .key("ID")
      .value(task.ID)
      .key("Status")
      .value(task.Status)
      .key("SID")
      .value(task.SID)
      .key("TaskType")
      .value(static_cast<int>(task.TaskType))
      .key("Data");
  // Go writes an empty byte slice that was never set as null.
  if (task.Data.empty())
    writer.null();
  else
    writer.bytes(std::vector<uint8_t>(task.Data.begin(), task.Data.end()));
  // Left out when empty, so that a task without one reads as before.
  optionalText(writer, "Owner", task.Owner);
  writer.endObject();
  return writer.text();
}

std::string toJson(const PendingTask& task) {
  JsonWriter writer;
  writer.beginObject().key("ID").value(task.ID);
  optionalText(writer, "Owner", task.Owner);
  writer.endObject();
  return writer.text();
}

// The address inherited from CommonRequest is not written; only the report itself is.
std::string toJson(const TaskStatus& status) {
  JsonWriter writer;
  writer.beginObject()
      .key("type")
      .value(status.TaskType)
      .key("task")
      .value(status.TaskID)
      .key("status")
      .value(status.Status);
  // Goes in unquoted and as it stands, so Result must already be valid JSON: {"n":1} becomes a
  // nested object, while a bare word would spoil the whole text.
  if (!status.Result.empty()) writer.key("result").raw(status.Result);
  optionalText(writer, "error", status.Error);
  writer.endObject();
  return writer.text();
}

// Every key is written, so an unknown vendor appears as "" and not as a missing key.
std::string toJson(const Application& application) {
  JsonWriter writer;
  writer.beginObject()
      .key("appuid")
      .value(application.AppUID)
      .key("name")
      .value(application.Name)
      .key("vendor")
      .value(application.Vendor)
      .key("version")
      .value(application.Version)
      .endObject();
  return writer.text();
}

// The application is encoded by its own toJson and embedded raw, so it becomes a nested object and
// not a quoted string.
std::string toJson(const StartResponse& response) {
  JsonWriter writer;
  writer.beginObject()
      .key("agent_version")
      .value(response.AgentVersion)
      .key("application")
      .raw(toJson(response.Application))
      .key("status")
      .value(response.Status)
      .key("operation")
      .value(response.Operation);
  if (!response.Result.empty()) writer.key("result").raw(response.Result);
  optionalText(writer, "error", response.Error);
  writer.endObject();
  return writer.text();
}

Result<Session> sessionFromJson(std::string_view json) {
  Session session;
  RecordReader reader(json, "Session");
  reader.text("session_id", session.SID)
      .text("id", session.ID)
      .text("app_name", session.AppName)
      .text("version", session.Version);
  return finish(reader, session);
}

// Secret has no key here, so it is empty in a decoded record and has to be filled from elsewhere.
Result<BusinessApp> businessAppFromJson(std::string_view json) {
  BusinessApp app;
  RecordReader reader(json, "BusinessApp");
  reader.text("session_id", app.SID)
      .text("id", app.ID)
      .text("app_uid", app.AppUID)
      .text("app_name", app.AppName)
      .boolean("verify", app.Verify)
      .text("version", app.Version);
  return finish(reader, app);
}

// A task stored without "Owner" still decodes, with an empty Owner, and a missing "TaskType" stays
// 0.
Result<Task> taskFromJson(std::string_view json) {
  Task task;
  RecordReader reader(json, "Task");
  reader.text("ID", task.ID)
      .text("Status", task.Status)
      .text("SID", task.SID)
      .int32("TaskType", task.TaskType)
      .bytes("Data", task.Data)
      .text("Owner", task.Owner);
  return finish(reader, task);
}

// Older entries that hold no "Owner" are read with an empty one, which callers take to mean any
// owner.
Result<PendingTask> pendingTaskFromJson(std::string_view json) {
  PendingTask task;
  RecordReader reader(json, "PendingTask");
  reader.text("ID", task.ID).text("Owner", task.Owner);
  return finish(reader, task);
}

}  // namespace Nox::Bus
