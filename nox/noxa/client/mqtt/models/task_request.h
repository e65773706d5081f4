// A command of the platform (configuration export, import, template export).
#pragma once

#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Nox::Mqtt::Models {

struct TaskRequest {
  std::string Type;    // "type": the command as the platform names it
  std::string Task;    // "task": echoed in every status
  std::string AppUID;  // "appuid": the application the command is for
  std::string Params;  // "params": raw JSON, empty when absent
};

Plix10::Services::Result<TaskRequest> taskRequestFromJson(std::string_view json);
std::string toJson(const TaskRequest& request);

}  // namespace Nox::Mqtt::Models
