// Clients of the sibling Trevo services' local APIs on 127.0.0.1: the
// agent, the update service and the web-GUI service. Each is a retrying
// client (waits of 0.1 to 0.5 s, at most 3 retries on transport and server
// errors, the last attempt's outcome passed on). A transport failure keeps
// its kind (TransportError), because the update service's tasks decide on
// "connection refused" and "closed without an answer".
#pragma once

#include <memory>
#include <string>

#include "services/platform/http_client.h"

namespace Trevo::Clients {

struct PostAnswer {
  std::string body;
  Plix10::Services::Error error;
};

class LocalApiClient {
 public:
  // serviceName is the error prefix's word: "Agent", "Updater" or "Gui".
  LocalApiClient(const Plix10::Services::Context& context, std::string serviceName, int port,
                 std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime(),
                 std::shared_ptr<Plix10::Services::RandomSource> random = Plix10::Services::systemRandom());

  const std::string& baseUrl() const { return base_; }
  // GET base + "/api/v1" + endpoint: 200 or 204 answer the body.
  Plix10::Services::Result<std::string> Get(const std::string& endpoint);
  // POST base + "/api/v1" + endpoint: 200 or 201 answer the body; the body
  // comes beside an error too.
  PostAnswer Post(const std::string& endpoint, const std::string& body);

  static Plix10::Services::RetryPolicy policy();

 private:
  Plix10::Services::Error statusError(int status, const std::string& body) const;

  Plix10::Services::Context context_;
  std::string serviceName_;
  std::string base_;
  std::unique_ptr<Plix10::Services::HttpClient> http_;
};

using AgentRestClient = LocalApiClient;
using UpdaterRestClient = LocalApiClient;
using GuiRestClient = LocalApiClient;

std::unique_ptr<AgentRestClient> NewAgentRestClient(const Plix10::Services::Context& context, int port);
std::unique_ptr<UpdaterRestClient> NewUpdaterRestClient(const Plix10::Services::Context& context, int port);
std::unique_ptr<GuiRestClient> NewGuiRestClient(const Plix10::Services::Context& context, int port);

// Retries on transport failures (but TLS ones) and on server errors (5xx but 501,
// and 429), as every client of the Trevo services does.
void retryTransportAndServerErrors(Plix10::Services::RetryPolicy& policy);

// The transport failure's kind, when the error is one.
std::optional<Plix10::Services::TransportFailure> transportFailureOf(const Plix10::Services::Error& error);

}  // namespace Trevo::Clients
