// A small retrying HTTP client: one GET or POST with a JSON content type,
// its progress in the log, and the raw answer body and status. It judges
// no status itself; its callers do.
#pragma once

#include <memory>
#include <string>

#include "nox/noxa/logger/logger.h"
#include "services/platform/context.h"
#include "services/platform/error.h"
#include "services/platform/http_client.h"

namespace Nox::Rest {

struct RestAnswer {
  std::string body;
  int status = 0;
};

class IRestClient {
 public:
  virtual ~IRestClient() = default;
  virtual Plix10::Services::Result<RestAnswer> Get(const Plix10::Services::Context& context, const std::string& url,
                                                   const Plix10::Services::HttpHeaders& headers) = 0;
  virtual Plix10::Services::Result<RestAnswer> Post(const Plix10::Services::Context& context, const std::string& url,
                                                    const Plix10::Services::HttpHeaders& headers, std::string body) = 0;
  virtual Plix10::Services::HttpClient& GetClient() = 0;
  // Every later request is tried once.
  virtual void SkipRetry() = 0;
};

// The registration server's policy: 6 attempts, waits doubling from 100 ms
// up to 500 ms (Retry-After on 429 and 503 wins, uncapped), no connection
// reuse, no proxy, HTTP/1.1, 10 s to connect.
Plix10::Services::RetryPolicy registrationRetryPolicy();
Plix10::Services::HttpClientOptions registrationClientOptions();

class ClientREST : public IRestClient {
 public:
  ClientREST(const Logging::Logger& log,
             std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime());

  Plix10::Services::Result<RestAnswer> Get(const Plix10::Services::Context& context, const std::string& url,
                                           const Plix10::Services::HttpHeaders& headers) override;
  Plix10::Services::Result<RestAnswer> Post(const Plix10::Services::Context& context, const std::string& url,
                                            const Plix10::Services::HttpHeaders& headers, std::string body) override;
  Plix10::Services::HttpClient& GetClient() override { return *client_; }
  void SkipRetry() override;

 private:
  Plix10::Services::Result<RestAnswer> send(const Plix10::Services::Context& context,
                                            Plix10::Services::HttpRequest request,
                                            const Plix10::Services::HttpHeaders& headers);

  const Logging::Logger& log_;
  std::shared_ptr<Plix10::Services::TimeSource> time_;
  Plix10::Services::RetryPolicy policy_;
  std::unique_ptr<Plix10::Services::HttpClient> client_;
};

std::unique_ptr<IRestClient> NewRestClient(const Logging::Logger& log);

}  // namespace Nox::Rest
