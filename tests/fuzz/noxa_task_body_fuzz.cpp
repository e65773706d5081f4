// The task an application creates through the agent's gRPC gateway (a
// TaskRequest message as it arrives on the wire), kept in the store as a
// JSON body and handed back down a task stream. Whatever the message, the
// stored body is JSON and gives back the task's configuration text; any
// stored body, this one's or an older agent's, is read without a fault.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "nox/noxa/server/grpc/software/task_body.h"
#include "services/platform/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An older agent's body, or anything the store file holds.
  Nox::Bus::Task stored;
  stored.ID = "t";
  stored.Data.assign(reinterpret_cast<const char*>(data), size);
  (void)Nox::Server::Software::MapTaskRequestFromTask(stored);

  software_agent::TaskRequest request;
  if (!request.ParseFromArray(data, static_cast<int>(size))) return 0;
  Nox::Bus::Task task;
  task.ID = request.task_id();
  task.TaskType = static_cast<int32_t>(request.task_type());
  task.Data = Nox::Server::Software::storedTaskBody(request);
  if (!Plix10::Services::parseJsonStrict(task.Data).ok()) Plix10::Fuzz::fail("a stored task body is JSON");
  const software_agent::TaskRequest back = Nox::Server::Software::MapTaskRequestFromTask(task);
  if (back.task_id() != request.task_id() || back.task_type() != request.task_type() ||
      back.configuration().configuration() != request.configuration().configuration())
    Plix10::Fuzz::fail("a stored task gives back the request it was made from");
  return 0;
}
