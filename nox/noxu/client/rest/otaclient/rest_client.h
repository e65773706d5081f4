// A small JSON-over-HTTP client with the update server's retry policy:
// five retries after the first attempt, waits of 100, 200, 400, 500 and
// 500 ms (or what Retry-After says on 429 and 503), after transport
// failures other than an untrusted certificate or an unusable address,
// after 429 and after 500 and above except 501.
#pragma once

#include <memory>
#include <string>

#include "nox/noxa/logger/logger.h"
#include "services/platform/http_client.h"

namespace Nox::Noxu::Rest {

using Plix10::Services::Context;
using Plix10::Services::Error;
using Plix10::Services::HttpHeaders;
using Plix10::Services::HttpResponse;

// The whole answer of a request: body and status, or the transport failure
// (status 0).
struct RestAnswer {
  std::string body;
  int status = 0;
  Error error;
};

class IRestClient {
 public:
  virtual ~IRestClient() = default;
  // GET with the JSON content type and the headers. The address is the
  // path itself when it starts with http:// or https://, else the base
  // address followed by the path.
  virtual RestAnswer Get(const Context& context, const std::string& path, const HttpHeaders& headers) = 0;
  // GET with the headers only; the body goes to the sink with the answer's
  // status and headers. Only the phase up to the headers is bounded
  // (10 s): a slow body may take as long as it takes.
  virtual Plix10::Services::Result<HttpResponse> GetStream(const Context& context, const std::string& path,
                                                           const HttpHeaders& headers,
                                                           const Plix10::Services::HttpClient::HeadSink& sink) = 0;
  // POST of a JSON body to the base address followed by the path.
  virtual RestAnswer Post(const Context& context, const std::string& path, const HttpHeaders& headers,
                          const std::string& body) = 0;
};

struct RestOptions {
  std::shared_ptr<Plix10::Services::TimeSource> time = Plix10::Services::systemTime();
  std::chrono::nanoseconds headerTimeout = std::chrono::seconds(10);
};

Plix10::Services::RetryPolicy updateServerRetryPolicy();

// The logger, which must outlive the client, is told of each retry.
std::unique_ptr<IRestClient> NewRestClient(std::string baseUrl, const Logging::Logger& log, RestOptions options = {});

}  // namespace Nox::Noxu::Rest
