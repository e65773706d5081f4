// The workers of the cloud exchange. Each runs in a thread of its own,
// counted in the caller's wait group, and ends with the cloud context.
// Their formats are shared with the future Trevo agent:
// - the tasks answer is a transaction's JSON; an empty body, null or
//   transaction_id 0 means nothing new;
// - results go out as {"uuid", "hard_id", "results": [{"task_id",
//   "transaction_id", "status", "code", "description", "data",
//   "finished_time"}]}, and a 2xx answer marks them sent;
// - statistics are {"uuid", "hard_id", "service_type", "service_version",
//   "executable_hash"}.
// Nothing is lost between cloud and queue: a transaction is stored whole
// before the last server task id moves on, an answer that does not decode
// stores nothing (the cloud sends it again), and results not acknowledged
// go out with the next round.
#pragma once

#include <string>

#include "trevo/pkg/clients/cloud_api.h"
#include "trevo/pkg/clients/wait_group.h"

namespace Trevo::Clients {

struct ExchangeSetup {
  CloudApiOptions cloud;
  // For the statistics.
  std::string serviceVersion;
  std::string executableHash;
  // Results sent in one request at most.
  size_t resultsPerRequest = 100;
};

// The cloud context carries the service values (storage, settings file,
// service type).
void QueryTasks(WaitGroup group, const Plix10::Services::Context& cloud, const std::string& path,
                ExchangeSetup setup = {});
void SendTasksResults(WaitGroup group, const Plix10::Services::Context& cloud, const std::string& path,
                      ExchangeSetup setup = {});
void SendStat(WaitGroup group, const Plix10::Services::Context& cloud, const std::string& path,
              ExchangeSetup setup = {});

// One round of each worker (the loops above call them; tests drive them).
void queryTasksOnce(const Plix10::Services::Context& cloud, CloudApi& api, const std::string& path,
                    const ExchangeSetup& setup);
void sendResultsOnce(const Plix10::Services::Context& cloud, CloudApi& api, const std::string& path,
                     const ExchangeSetup& setup);
bool sendStatOnce(const Plix10::Services::Context& cloud, CloudApi& api, const std::string& path,
                  const ExchangeSetup& setup);

// A query value with the characters outside the unreserved set escaped.
std::string queryEscape(const std::string& value);

}  // namespace Trevo::Clients
