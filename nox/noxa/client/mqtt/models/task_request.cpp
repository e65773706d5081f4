/*
 * Translates platform commands between JSON text and TaskRequest, passing the parameters through
 * as raw JSON without interpreting them.
 */
#include "nox/noxa/client/mqtt/models/task_request.h"

#include "nox/noxa/client/mqtt/models/json_fields.h"
#include "services/platform/json_writer.h"

namespace Nox::Mqtt::Models {

Plix10::Services::Result<TaskRequest> taskRequestFromJson(std::string_view json) {
  return decodeRecord<TaskRequest>(json, "TaskRequest", [](FieldReader& reader, TaskRequest& request) {
    reader.text("type", request.Type)
        .text("task", request.Task)
        .text("appuid", request.AppUID)
        .raw("params", request.Params);
  });
}

std::string toJson(const TaskRequest& request) {
  Plix10::Services::JsonWriter writer;
  writer.beginObject()
      .key("type")
      .value(request.Type)
      .key("task")
      .value(request.Task)
      .key("appuid")
      .value(request.AppUID);
  // Raw JSON goes in as it stands, without quoting. Empty text would leave the key with no value,
  // so the key is dropped too.
  if (!request.Params.empty()) writer.key("params").raw(request.Params);
  writer.endObject();
  return writer.text();
}

}  // namespace Nox::Mqtt::Models
