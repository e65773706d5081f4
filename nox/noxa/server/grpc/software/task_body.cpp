/*
 * Converts tasks between the protobuf request and the JSON body kept with a stored task, and makes
 * task ids. Writing and reading share the nesting Data, Configuration, configuration, so a change
 * to one side needs the same change on the other.
 */
#include "nox/noxa/server/grpc/software/task_body.h"

#include <array>
#include <cstdio>

#include "services/platform/json_reader.h"
#include "services/platform/json_writer.h"

namespace Nox::Server::Software {

std::string storedTaskBody(const software_agent::TaskRequest& request) {
  Plix10::Services::JsonWriter writer;
  writer.beginObject();
  writer.key("task_id").value(request.task_id());
  // A zero type and an empty configuration are left out, while the two enclosing objects are
  // written regardless.
  if (request.task_type() != 0) writer.key("task_type").value(static_cast<int>(request.task_type()));
  writer.key("Data").beginObject();
  writer.key("Configuration").beginObject();
  if (!request.configuration().configuration().empty())
    writer.key("configuration").value(request.configuration().configuration());
  writer.endObject();
  writer.endObject();
  writer.endObject();
  return writer.text();
}

// The id and type come from the record's own fields, not from the body. A body that does not parse
// or lacks the expected nesting still gives a request, just without configuration text.
software_agent::TaskRequest MapTaskRequestFromTask(const Bus::Task& task) {
  software_agent::TaskRequest request;
  request.set_task_id(task.ID);
  request.set_task_type(static_cast<software_agent::TaskType>(task.TaskType));
  // Taken before the early returns, so the configuration submessage is present in each result.
  auto* configuration = request.mutable_configuration();
  auto body = Plix10::Services::parseJsonStrict(task.Data);
  if (!body || !body->isObject()) return request;
  const auto& data = (*body)["Data"];
  if (!data.isObject() || !data["Configuration"].isObject()) return request;
  const auto& text = data["Configuration"]["configuration"];
  if (text.isString()) configuration->set_configuration(text.asString());
  return request;
}

Plix10::Services::Result<std::string> newTaskId(Plix10::Services::RandomSource& random) {
  std::array<uint8_t, 16> bytes{};
  if (auto error = random.fill(bytes)) return error;
  // Sets the version and variant bits of a random (version 4) UUID: 0xAB here becomes 0x4B, and
  // 0xFF in byte 8 becomes 0xBF.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    std::array<char, 3> hex{};
    std::snprintf(hex.data(), hex.size(), "%02x", bytes[i]);
    text += hex.data();
  }
  return text;
}

}  // namespace Nox::Server::Software
