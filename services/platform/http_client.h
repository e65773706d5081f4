// The retrying HTTP client of the service programs (local APIs, the cloud,
// registration, the update server), one engine with a policy per caller.
// Transport failures keep their kind, because callers decide on it; every
// wait between attempts goes through the time source.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/platform/context.h"
#include "services/platform/error.h"
#include "services/platform/random.h"
#include "services/platform/time_source.h"

namespace Plix10::Services {

// Tls: the server's certificate could not be trusted; Handshake: the TLS
// handshake failed otherwise; Address: the address cannot be used at all
// (malformed, or a scheme the client does not speak).
enum class TransportFailure { Refused, Reset, ClosedWithoutAnswer, TimedOut, Name, Tls, Handshake, Address, Other };

const char* transportFailureName(TransportFailure failure);

// A request that got no HTTP answer. Its text reads as Go's client error
// ("Get \"https://host/path\": connection refused").
class TransportError : public ErrorValue {
 public:
  TransportError(TransportFailure kind, std::string text) : kind(kind), text_(std::move(text)) {}
  std::string text() const override { return text_; }
  const TransportFailure kind;

 private:
  std::string text_;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;
  // The first header of that name, case-insensitive; empty when absent.
  std::string header(std::string_view name) const;
};

struct RetryPolicy {
  enum class Growth { Doubling, Random };
  enum class WhenSpent { LastAnswer, Error };

  int attempts = 1;
  std::chrono::nanoseconds firstWait = std::chrono::seconds(1);
  std::chrono::nanoseconds maxWait = std::chrono::seconds(30);
  // Doubling from firstWait up to maxWait, or random between the two.
  Growth growth = Growth::Doubling;
  std::set<TransportFailure> retriedFailures;
  std::set<int> retriedStatuses;
  // Wait as Retry-After says (seconds or an HTTP date) on 429 and 503.
  bool honourRetryAfter = false;
  // With a cap, a longer Retry-After waits the cap.
  std::optional<std::chrono::nanoseconds> retryAfterCap;
  // When the attempts are spent on retried statuses: hand back the last
  // answer, or fail with "<Method> <url> giving up after N attempt(s)".
  WhenSpent whenSpent = WhenSpent::LastAnswer;
};

struct ConnectionInfo {
  bool reused = false;
  std::string remoteAddress;  // "127.0.0.1:8443"
};

// A failed attempt that the policy tries again.
struct RetryNotice {
  std::string method;
  std::string url;
  int attempt = 0;   // the one that failed, from 1
  int attempts = 0;  // the policy's whole number
  std::chrono::nanoseconds wait{0};
  std::string reason;  // the transport failure's text, or "status N"
};

// "GET https://host/path: попытка 1 из 6 не удалась: <reason>; повтор через 100ms",
// the line the programs log for a retry.
std::string retryText(const RetryNotice& notice);

struct HttpClientOptions {
  // A whole request, from the start to the last byte of the body.
  std::chrono::nanoseconds timeout = std::chrono::seconds(30);
  std::chrono::nanoseconds connectTimeout = std::chrono::seconds(10);
  bool reuseConnections = true;
  bool noProxy = false;
  bool http11Only = false;
  // Requests in flight to one host and port at once; 0: no limit.
  int maxConnectionsPerHost = 0;
  // Called after each attempt that reached a server.
  std::function<void(const ConnectionInfo&)> connectionTrace;
  // Called before the wait for each further attempt.
  std::function<void(const RetryNotice&)> retryTrace;
  // Trusted roots: this file, else the file SSL_CERT_FILE names, else the system's.
  std::optional<std::string> caFile;
  // Asked with the address of each redirect before it is followed; an error
  // ends the request there, before any connection to that address.
  std::function<Error(const std::string& location)> checkRedirect;
};

class HttpClient {
 public:
  HttpClient(HttpClientOptions options, RetryPolicy policy, std::shared_ptr<TimeSource> time = systemTime(),
             std::shared_ptr<RandomSource> random = systemRandom());
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  Result<HttpResponse> send(const Context& context, const HttpRequest& request);

  // One attempt whose body goes to the sink as it arrives (false from the
  // sink stops the transfer). headerTimeout bounds the phase up to the
  // response headers; the body may then take as long as it takes.
  Result<HttpResponse> download(const Context& context, const HttpRequest& request,
                                const std::function<bool(std::string_view)>& sink,
                                std::chrono::nanoseconds headerTimeout);
  // The same, with the answer's status and headers beside each piece, for
  // callers whose handling of the body depends on them.
  using HeadSink = std::function<bool(const HttpResponse& head, std::string_view piece)>;
  Result<HttpResponse> download(const Context& context, const HttpRequest& request, const HeadSink& sink,
                                std::chrono::nanoseconds headerTimeout);

  // The waits the policy gives before attempt n + 1 (n from 1).
  std::chrono::nanoseconds backoff(int attempt);

 private:
  struct Transfer;
  Result<HttpResponse> attempt(const Context& context, const HttpRequest& request, const HeadSink* sink,
                               std::optional<std::chrono::nanoseconds> headerTimeout);
  // One request and its answer on the handle; a redirect's address goes to
  // `location` (its body to nobody), else `location` is left empty.
  Result<HttpResponse> exchange(void* handle, const Context& context, const HttpRequest& request, const HeadSink* sink,
                                std::optional<std::chrono::nanoseconds> headerTimeout,
                                std::chrono::steady_clock::time_point started, std::string& location);
  void* takeHandle();
  void returnHandle(void* handle);

  HttpClientOptions options_;
  RetryPolicy policy_;
  std::shared_ptr<TimeSource> time_;
  std::shared_ptr<RandomSource> random_;

  std::mutex mutex_;
  std::condition_variable hostFreed_;
  std::vector<void*> idleHandles_;
  std::map<std::string, int> inFlight_;
};

// A Retry-After value (delta seconds or an HTTP date) as a wait from now.
std::optional<std::chrono::nanoseconds> parseRetryAfter(std::string_view value,
                                                        std::chrono::system_clock::time_point now);

}  // namespace Plix10::Services
