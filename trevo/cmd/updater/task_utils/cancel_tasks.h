// Cancelling queued tasks: every stored task of a range of server task ids
// that has no result yet gets the "cancelled" result, so that the storage
// stops handing it out. Tasks the runner has already taken still run, and
// their outcome replaces the cancelled one.
#pragma once

#include <cstdint>
#include <string>

#include "services/platform/context.h"
#include "services/platform/error.h"
#include "trevo/pkg/server/api_server.h"

namespace Trevo::Updater {

// first greater than the last known id starts at the last known id; last 0
// means the last known id.
Plix10::Services::Error CancelTasks(const Plix10::Services::Context& context, int64_t first, int64_t last);

// GET /task_cancel?id=N: 200 null, or 500 with the error record.
void TaskCancel(const Server::ApiRequest& request, httplib::Response& response);

// A signed 64-bit decimal number; the error words it as the callers'
// peers expect: strconv.ParseInt: parsing "x": invalid syntax.
Plix10::Services::Result<int64_t> parseInt64(const std::string& text);

}  // namespace Trevo::Updater
