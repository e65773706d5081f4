// A task the gateway creates, as the store keeps it and as it goes back
// down a task stream.
#pragma once

#include <string>

#include "nox/noxa/bus/records.h"
#include "services/platform/random.h"
#include "software_agent.pb.h"

namespace Nox::Server::Software {

// The stored body: {"task_id":…,"task_type":…,"Data":{"Configuration":
// {"configuration":…}}} in this order, "task_type" left out when 0 and
// "configuration" when empty, <, > and & escaped as the peers' encoder does.
std::string storedTaskBody(const software_agent::TaskRequest& request);

// The request of a stored task: its id and type, and the configuration
// text of its body (an empty configuration when the body holds none).
software_agent::TaskRequest MapTaskRequestFromTask(const Bus::Task& task);

// A random version 4 UUID (36 characters) from the source.
Plix10::Services::Result<std::string> newTaskId(Plix10::Services::RandomSource& random);

}  // namespace Nox::Server::Software
