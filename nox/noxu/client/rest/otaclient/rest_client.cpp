/*
 * Sends the update service's HTTP requests, with every address checked before anything goes out.
 * Get and Post build a request, send it through one shared HttpClient and flatten the outcome into
 * a RestAnswer; GetStream passes the body to the caller's sink instead. The client is set up once,
 * in the constructor, with the redirect rule, the retry trace and the retry policy defined here.
 */
#include "nox/noxu/client/rest/otaclient/rest_client.h"

#include "services/platform/secure_address.h"

namespace Nox::Noxu::Rest {

using namespace Plix10::Services;

namespace {

const char* const kJsonContentType = "application/json; charset=utf-8";
// The update server sends the installers that run with full rights, and
// the agent's token goes to it: never over plain HTTP to another machine.
const char* const kPurpose = "сервер обновлений";

HttpClientOptions updateServerClientOptions(const Logging::Logger& log) {
  HttpClientOptions options;
  // The address check before a request sees only the first address; this hook is there for the
  // ones a redirect leads to.
  options.checkRedirect = secureRedirects(kPurpose);
  // The attempts are told through the service's logger.
  options.retryTrace = [&log](const RetryNotice& notice) {
    // The text is built only when the debug level is on. The lambda holds the logger by reference
    // for as long as the client lives.
    if (auto entry = log.Debug(); entry.enabled()) entry.msg(retryText(notice));
  };
  return options;
}

class ClientREST : public IRestClient {
 public:
  ClientREST(std::string baseUrl, const Logging::Logger& log, RestOptions options)
      : client_(updateServerClientOptions(log), updateServerRetryPolicy(), options.time),
        url_(std::move(baseUrl)),
        headerTimeout_(options.headerTimeout) {}

  RestAnswer Get(const Context& context, const std::string& path, const HttpHeaders& headers) override {
    // The check is made on the final address, not on the base: a path that is itself a full
    // address may name another machine. A refusal has status 0, like a transport failure.
    if (auto insecure = checkSecureAddress(address(path), kPurpose)) return {{}, 0, insecure};
    HttpRequest request{"GET", address(path), {{"Content-Type", kJsonContentType}}, {}};
    // The caller's headers are added after the content type and do not replace it, so a second
    // Content-Type would stand beside the first.
    request.headers.insert(request.headers.end(), headers.begin(), headers.end());
    return answerOf(client_.send(context, request));
  }

  Result<HttpResponse> GetStream(const Context& context, const std::string& path, const HttpHeaders& headers,
                                 const HttpClient::HeadSink& sink) override {
    if (auto insecure = checkSecureAddress(address(path), kPurpose)) return insecure;
    return client_.download(context, HttpRequest{"GET", address(path), headers, {}}, sink, headerTimeout_);
  }

  RestAnswer Post(const Context& context, const std::string& path, const HttpHeaders& headers,
                  const std::string& body) override {
    if (auto insecure = checkSecureAddress(url_ + path, kPurpose)) return {{}, 0, insecure};
    HttpRequest request{"POST", url_ + path, {{"Content-Type", kJsonContentType}}, body};
    request.headers.insert(request.headers.end(), headers.begin(), headers.end());
    return answerOf(client_.send(context, request));
  }

 private:
  std::string address(const std::string& path) const {
    if (path.starts_with("http://") || path.starts_with("https://")) return path;
    return url_ + path;
  }

  // Only a missing answer counts as an error. A 404 comes back with its body, status 404 and an
  // empty error, so callers must look at the status too.
  static RestAnswer answerOf(const Result<HttpResponse>& response) {
    if (!response.ok()) return {{}, 0, response.error()};
    return {response->body, response->status, {}};
  }

  HttpClient client_;
  std::string url_;
  std::chrono::nanoseconds headerTimeout_;
};

}  // namespace

RetryPolicy updateServerRetryPolicy() {
  RetryPolicy policy;
  // The first attempt is included, which leaves five waits. Doubling from 100 ms would make the
  // fourth 800 ms; maxWait cuts it and the fifth to 500.
  policy.attempts = 6;
  policy.firstWait = std::chrono::milliseconds(100);
  policy.maxWait = std::chrono::milliseconds(500);
  policy.growth = RetryPolicy::Growth::Doubling;
  // A certificate the server cannot prove, or an address that cannot be
  // used, does not get better by asking again; every other transport
  // failure may.
  policy.retriedFailures = {TransportFailure::Refused,  TransportFailure::Reset, TransportFailure::ClosedWithoutAnswer,
                            TransportFailure::TimedOut, TransportFailure::Name,  TransportFailure::Handshake,
                            TransportFailure::Other};
  policy.retriedStatuses = {429};
  for (int status = 500; status < 600; ++status)
    if (status != 501) policy.retriedStatuses.insert(status);
  policy.honourRetryAfter = true;
  // When the attempts run out on a retried status such as 503, the caller is to get that answer
  // itself, with its status and body.
  policy.whenSpent = RetryPolicy::WhenSpent::LastAnswer;
  return policy;
}

std::unique_ptr<IRestClient> NewRestClient(std::string baseUrl, const Logging::Logger& log, RestOptions options) {
  return std::make_unique<ClientREST>(std::move(baseUrl), log, std::move(options));
}

}  // namespace Nox::Noxu::Rest
