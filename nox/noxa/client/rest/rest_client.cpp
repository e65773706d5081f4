/*
 * Sends the registration requests over HTTP, repeats those that may succeed later and hands back
 * body and status. Get and Post both build a request and pass it to send(), which checks the
 * address, merges the headers and runs the HTTP client. The retry policy is kept in the object as
 * well as given to the client, because send() needs the attempt count for its error text. Statuses
 * come back as answers, except the server errors that are worth a retry, which become errors once
 * the attempts are spent.
 */
#include "nox/noxa/client/rest/rest_client.h"

#include <cctype>

#include "services/platform/secure_address.h"

namespace Nox::Rest {

using Plix10::Services::Context;
using Plix10::Services::HttpHeaders;
using Plix10::Services::HttpRequest;
using Plix10::Services::Result;
using Plix10::Services::TransportFailure;
using namespace std::chrono_literals;

namespace {

// Names the link for both the address check and the redirect check.
const char* const kRegistrationPurpose = "сервер регистрации (nox_reg_host)";

// "content-type" → "Content-Type", as HTTP header names are written.
std::string canonicalHeaderName(const std::string& name) {
  // Header names are compared by plain equality in send(), so they need one spelling: x-API-key
  // becomes X-Api-Key. The casts matter, since toupper and tolower are undefined for negative char
  // values.
  std::string canonical = name;
  bool upper = true;
  for (char& c : canonical) {
    c = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
              : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    upper = c == '-';
  }
  return canonical;
}

// 501 says that the server does not support the request, which a repeat would not change. The
// policy and the final check in send() share this test, so that the two cannot drift apart.
bool retriedServerStatus(int status) { return status >= 500 && status != 501; }

}  // namespace

Plix10::Services::RetryPolicy registrationRetryPolicy() {
  Plix10::Services::RetryPolicy policy;
  // Six attempts have five waits between them: 100, 200, 400, 500 and 500 ms, unless the server
  // names its own.
  policy.attempts = 6;
  policy.firstWait = 100ms;
  policy.maxWait = 500ms;
  policy.growth = Plix10::Services::RetryPolicy::Growth::Doubling;
  // A failed certificate check and an address that cannot be used are
  // final; the other transport failures may pass with the next attempt.
  policy.retriedFailures = {TransportFailure::Refused,  TransportFailure::Reset, TransportFailure::ClosedWithoutAnswer,
                            TransportFailure::TimedOut, TransportFailure::Name,  TransportFailure::Handshake,
                            TransportFailure::Other};
  // Added by hand, since the loop below covers only the 5xx range.
  policy.retriedStatuses.insert(429);
  for (int status = 500; status < 600; ++status)
    if (retriedServerStatus(status)) policy.retriedStatuses.insert(status);
  policy.honourRetryAfter = true;
  // With no cap a long Retry-After is waited out in full, and the caller's context is what can end
  // it sooner.
  policy.retryAfterCap.reset();
  // A final 429 goes back as an answer; a final 5xx becomes an error below.
  policy.whenSpent = Plix10::Services::RetryPolicy::WhenSpent::LastAnswer;
  return policy;
}

Plix10::Services::HttpClientOptions registrationClientOptions() {
  Plix10::Services::HttpClientOptions options;
  // No overall limit: the caller's context bounds the request.
  options.timeout = std::chrono::hours(24 * 365);
  options.connectTimeout = 10s;
  options.reuseConnections = false;
  options.noProxy = true;
  options.http11Only = true;
  // send() checks only the first address, so every redirect needs a check of its own.
  options.checkRedirect = Plix10::Services::secureRedirects(kRegistrationPurpose);
  return options;
}

// The log is held by reference and must outlive this object.
ClientREST::ClientREST(const Logging::Logger& log, std::shared_ptr<Plix10::Services::TimeSource> time)
    : log_(log), time_(std::move(time)), policy_(registrationRetryPolicy()) {
  auto options = registrationClientOptions();
  // Both traces capture this, so the object must stay where it was built while the client is in
  // use.
  options.connectionTrace = [this](const Plix10::Services::ConnectionInfo& info) {
    if (auto entry = log_.Debug(); entry.enabled())
      entry.msgf("Dial done: %s %s err=%s", "tcp", info.remoteAddress.c_str(), "<nil>");
  };
  options.retryTrace = [this](const Plix10::Services::RetryNotice& notice) {
    if (auto entry = log_.Debug(); entry.enabled()) entry.msg(Plix10::Services::retryText(notice));
  };
  client_ = std::make_unique<Plix10::Services::HttpClient>(options, policy_, time_);
}

// The client got its policy when it was built, so a new one is needed for the change to count. A
// reference taken from GetClient() earlier ends with the old client, and no request may be running
// during the call.
void ClientREST::SkipRetry() {
  policy_.attempts = 1;
  auto options = registrationClientOptions();
  client_ = std::make_unique<Plix10::Services::HttpClient>(options, policy_, time_);
}

Result<RestAnswer> ClientREST::Get(const Context& context, const std::string& url, const HttpHeaders& headers) {
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  return send(context, std::move(request), headers);
}

Result<RestAnswer> ClientREST::Post(const Context& context, const std::string& url, const HttpHeaders& headers,
                                    std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = std::move(body);
  return send(context, std::move(request), headers);
}

Result<RestAnswer> ClientREST::send(const Context& context, HttpRequest request, const HttpHeaders& headers) {
  // The registration secret and the agent's tokens travel on this link:
  // never over plain HTTP to another machine.
  if (auto insecure = Plix10::Services::checkSecureAddress(request.url, kRegistrationPurpose)) return insecure;
  request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  for (const auto& [name, value] : headers) {
    const std::string canonical = canonicalHeaderName(name);
    // Removes an earlier header of the same name, so a caller's content-type replaces the default
    // above, and of two equal names the last one wins.
    std::erase_if(request.headers, [&](const auto& header) { return header.first == canonical; });
    request.headers.emplace_back(canonical, value);
  }
  if (auto entry = log_.Debug(); entry.enabled()) entry.msgf("Отправляем запрос %s", request.url.c_str());
  auto answer = client_->send(context, request);
  request.body.clear();
  if (!answer) return answer.error();
  // The policy returns the last answer when the attempts are spent. A 503 that persists becomes
  // "giving up after 6 attempt(s)", or 1 after SkipRetry, while 429 and 501 reach the caller with
  // their status.
  if (retriedServerStatus(answer->status))
    return Plix10::Services::newError(request.method + " " + request.url + " giving up after " +
                                      std::to_string(policy_.attempts) + " attempt(s)");
  return RestAnswer{std::move(answer->body), answer->status};
}

std::unique_ptr<IRestClient> NewRestClient(const Logging::Logger& log) { return std::make_unique<ClientREST>(log); }

}  // namespace Nox::Rest
