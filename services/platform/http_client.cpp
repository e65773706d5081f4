/*
 * Sends HTTP requests through libcurl and words many of the failures as Go's client does. send
 * repeats attempt under the retry policy, while download runs it once and streams the body to a
 * sink. attempt takes a per-host slot and a pooled handle, then calls exchange for each hop of a
 * redirect chain. Inside exchange, libcurl calls back into a Transfer on the stack, which gathers
 * status, headers and body and can stop the transfer. One mutex guards the idle handles and the
 * per-host counts, and both handle and slot are given back before send waits for its next try.
 */
#include "services/platform/http_client.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>

#include "services/platform/go_format.h"
#include "services/platform/http_redirect.h"

namespace Plix10::Services {
namespace {

// One flag for all clients in the process, so libcurl's global set-up runs once however many are
// made.
std::once_flag g_curlReady;

// Go's client errors name the operation as "Get", "Post", ...
std::string operationName(const std::string& method) {
  std::string name = method;
  // Starts at the second letter, so "DELETE" becomes "Delete"; an empty method passes through
  // unchanged.
  for (size_t i = 1; i < name.size(); ++i)
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  return name;
}

// The key for counting connections. It keeps the scheme and port, so one host under http and
// https, or on two ports, is counted separately.
std::string hostKey(const std::string& url) {
  const auto scheme = url.find("://");
  // The search starts past "://", or the slashes of the scheme would be taken for the start of the
  // path.
  const auto start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = url.find_first_of("/?#", start);
  return url.substr(0, end);
}

// The bare name for the lookup error: "user@h:8080" after the scheme gives "h".
std::string hostName(const std::string& url) {
  std::string host = hostKey(url);
  const auto scheme = host.find("://");
  if (scheme != std::string::npos) host = host.substr(scheme + 3);
  const auto at = host.rfind('@');
  if (at != std::string::npos) host = host.substr(at + 1);
  const auto colon = host.rfind(':');
  // A bracketed IPv6 literal has colons of its own, so a host with "]" in it is not cut here.
  if (colon != std::string::npos && host.find(']') == std::string::npos) host = host.substr(0, colon);
  return host;
}

// Owns the list given to CURLOPT_HTTPHEADER. libcurl keeps the pointer and does not copy the list,
// so this object must outlive the transfer.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

}  // namespace

const char* transportFailureName(TransportFailure failure) {
  switch (failure) {
    case TransportFailure::Refused:
      return "refused";
    case TransportFailure::Reset:
      return "reset";
    case TransportFailure::ClosedWithoutAnswer:
      return "closed without an answer";
    case TransportFailure::TimedOut:
      return "time-out";
    case TransportFailure::Name:
      return "name";
    case TransportFailure::Tls:
      return "TLS";
    case TransportFailure::Handshake:
      return "TLS handshake";
    case TransportFailure::Address:
      return "address";
    case TransportFailure::Other:
      break;
  }
  return "other";
}

// The wait is printed in Go's form, so 1500 ms reads "1.5s".
std::string retryText(const RetryNotice& notice) {
  return notice.method + " " + notice.url + ": попытка " + std::to_string(notice.attempt) + " из " +
         std::to_string(notice.attempts) + " не удалась: " + notice.reason + "; повтор через " +
         formatDuration(notice.wait);
}

// Names match without regard to case, and the first of several equal headers wins. A missing
// header and an empty one both give an empty string. The sizes are compared first because
// strncasecmp alone would accept a longer key with the same beginning.
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  return {};
}

// State of one exchange, shared with the libcurl callbacks through a raw pointer, so it must stay
// in place until curl_easy_perform returns. Without a sink the body collects in response.body.
struct HttpClient::Transfer {
  HttpResponse response;
  const HttpClient::HeadSink* sink = nullptr;
  bool sinkStopped = false;
  const Context* context = nullptr;
  bool headersDone = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::optional<std::chrono::nanoseconds> headerTimeout;
  // Tells a header time-out from a done context, since both end the transfer with
  // CURLE_ABORTED_BY_CALLBACK.
  bool headerTimedOut = false;
  // The answer sends the client on: its body is nobody's.
  bool redirect = false;

  // libcurl goes on only if the returned count equals the length it offered; a smaller one ends
  // the transfer with CURLE_WRITE_ERROR.
  static size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Reports the bytes as taken, so the redirect's answer runs to its end without reaching the
    // sink or the response.
    if (transfer->redirect) return length;
    if (transfer->sink) {
      if (!(*transfer->sink)(transfer->response, std::string_view(data, length))) {
        // Marks the write error as the sink's own wish, which exchange then treats as success.
        transfer->sinkStopped = true;
        return 0;
      }
    } else {
      transfer->response.body.append(data, length);
    }
    return length;
  }

  // libcurl passes one header line per call, not null-terminated, and the blank line that ends the
  // block comes here too.
  static size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.starts_with("HTTP/")) {
      // A new status line (after 100 Continue or a redirect) starts afresh.
      transfer->response.headers.clear();
      const auto blank = line.find(' ');
      // atoi stops at the next blank, so "HTTP/1.1 404 Not Found" gives 404; a line without a
      // blank gives 0.
      transfer->response.status = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
    } else if (line.empty()) {
      // The blank line after an interim answer such as 100 does not count, so the header time-out
      // keeps running until the final answer's headers are in.
      if (transfer->response.status >= 200) {
        transfer->headersDone = true;
        // Settled before the first body byte, because onBody depends on it. A redirect status
        // without a Location is delivered as an ordinary answer.
        transfer->redirect =
            isRedirectStatus(transfer->response.status) && !transfer->response.header("Location").empty();
      }
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
      // Cuts at the first colon, so a value that contains colons, such as a date, stays whole.
      std::string value = line.substr(colon + 1);
      const auto first = value.find_first_not_of(" \t");
      value = first == std::string::npos ? "" : value.substr(first);
      transfer->response.headers.emplace_back(line.substr(0, colon), value);
    }
    return length;
  }

  // libcurl calls this repeatedly during a transfer, even when no data moves; a non-zero return
  // aborts it. This is how cancellation reaches a request that is waiting on the network.
  static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->context->done()) return 1;
    // start is when the first hop began, so a chain of redirects shares one header bound.
    if (transfer->headerTimeout && !transfer->headersDone &&
        std::chrono::steady_clock::now() - transfer->start > *transfer->headerTimeout) {
      transfer->headerTimedOut = true;
      return 1;
    }
    return 0;
  }
};

HttpClient::HttpClient(HttpClientOptions options, RetryPolicy policy, std::shared_ptr<TimeSource> time,
                       std::shared_ptr<RandomSource> random)
    : options_(std::move(options)), policy_(std::move(policy)), time_(std::move(time)), random_(std::move(random)) {
  std::call_once(g_curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // send reads its last result after the loop, so the loop must run at least once.
  if (policy_.attempts < 1) policy_.attempts = 1;
}

// Frees the idle handles. One still in use is not in the list, so requests must have ended before
// the client is destroyed.
HttpClient::~HttpClient() {
  for (void* handle : idleHandles_) curl_easy_cleanup(static_cast<CURL*>(handle));
}

// Takes the handle returned last, whose kept connections are the most recently used. The result is
// null if libcurl cannot make a new one, which attempt checks.
void* HttpClient::takeHandle() {
  std::lock_guard lock(mutex_);
  if (idleHandles_.empty()) return curl_easy_init();
  void* handle = idleHandles_.back();
  idleHandles_.pop_back();
  return handle;
}

// A new handle is made only when none is idle, so the list grows no longer than the largest number
// of attempts run at once.
void HttpClient::returnHandle(void* handle) {
  std::lock_guard lock(mutex_);
  idleHandles_.push_back(handle);
}

// The wait after the given failed attempt, counted from 1: either a random one between firstWait
// and maxWait, or firstWait doubled per attempt up to maxWait.
std::chrono::nanoseconds HttpClient::backoff(int attempt) {
  if (policy_.growth == RetryPolicy::Growth::Random) {
    const auto span = policy_.maxWait - policy_.firstWait;
    // With no room between the bounds there is nothing to draw, and a span of -1 would make the
    // divisor below zero.
    if (span.count() <= 0) return policy_.firstWait;
    uint8_t bytes[8];
    uint64_t draw = 0;
    // If fill returns something that tests true, draw stays 0 and the wait is exactly firstWait.
    if (!random_->fill(bytes))
      for (const auto byte : bytes) draw = (draw << 8) | byte;
    // The + 1 puts maxWait itself within reach: bounds of 1s and 3s leave a remainder of 0 to 2s,
    // so the wait is 1s to 3s.
    return policy_.firstWait +
           std::chrono::nanoseconds(static_cast<int64_t>(draw % static_cast<uint64_t>(span.count() + 1)));
  }
  auto wait = policy_.firstWait;
  // With 1s and a maximum of 5s, attempts 1 to 4 wait 1s, 2s, 4s and 5s. Doubling stops once the
  // maximum is reached, so a high attempt number does not keep multiplying towards overflow.
  for (int i = 1; i < attempt && wait < policy_.maxWait; ++i) wait *= 2;
  return std::min(wait, policy_.maxWait);
}

// One try, with its redirects. The two guards release in reverse order on each return path: the
// handle goes back first, then the host slot, so a thread woken for the slot can already find the
// handle idle.
Result<HttpResponse> HttpClient::attempt(const Context& context, const HttpRequest& request, const HeadSink* sink,
                                         std::optional<std::chrono::nanoseconds> headerTimeout) {
  const std::string host = hostKey(request.url);
  if (options_.maxConnectionsPerHost > 0) {
    std::unique_lock lock(mutex_);
    // A host not seen before starts at 0. The test and the increment share one lock, so two
    // waiters cannot take the same slot.
    hostFreed_.wait(lock, [&] { return inFlight_[host] < options_.maxConnectionsPerHost; });
    ++inFlight_[host];
  }
  struct HostSlot {
    HttpClient* client;
    const std::string& host;
    ~HostSlot() {
      // Mirrors the condition under which the slot was counted, so the count is lowered only where
      // it was raised.
      if (client->options_.maxConnectionsPerHost <= 0) return;
      std::lock_guard lock(client->mutex_);
      --client->inFlight_[host];
      // Waiters for different hosts share this condition variable; waking just one could pick a
      // thread whose host is still full.
      client->hostFreed_.notify_all();
    }
  } slot{this, host};

  void* handle = takeHandle();
  if (handle == nullptr) return newError("http client: no transfer handle");
  struct HandleBack {
    HttpClient* client;
    void* handle;
    ~HandleBack() { client->returnHandle(handle); }
  } back{this, handle};

  // Redirects are followed here rather than by libcurl, so that each
  // address is checked before anything is sent to it.
  const auto started = std::chrono::steady_clock::now();
  // A copy that changes from hop to hop, while request keeps the first address for the error
  // texts.
  HttpRequest hop = request;
  for (int redirects = 0;; ++redirects) {
    std::string location;
    auto answer = exchange(handle, context, hop, sink, headerTimeout, started, location);
    // An empty location means the chain has ended, with a final answer or with an error.
    if (!answer || location.empty()) return answer;
    const std::string prefix = operationName(request.method) + " \"" + request.url + "\"";
    // Tested after the exchange, so at most kMaxRedirects + 1 requests go out in one attempt.
    if (redirects == kMaxRedirects) return newError(prefix + ": stopped after 10 redirects");
    if (options_.checkRedirect)
      if (auto refused = options_.checkRedirect(location)) return wrapError(prefix, refused);
    if (context.done()) return wrapError(prefix, context.err());
    // Built from the previous hop, not from the first request, so changes made for one redirect
    // carry on to the next.
    hop = redirectedRequest(hop, answer->status, location);
  }
}

// Sends one request and leaves following to attempt: location is filled in only when the answer
// redirects, so the caller must pass it in empty.
Result<HttpResponse> HttpClient::exchange(void* handle, const Context& context, const HttpRequest& request,
                                          const HeadSink* sink, std::optional<std::chrono::nanoseconds> headerTimeout,
                                          std::chrono::steady_clock::time_point started, std::string& location) {
  CURL* curl = static_cast<CURL*>(handle);
  // Clears the options of the handle's last use, including pointers into that call's stack, but
  // keeps its open connections. It must come before the options below.
  curl_easy_reset(curl);
  Transfer transfer;
  transfer.sink = sink;
  transfer.context = &context;
  transfer.headerTimeout = headerTimeout;
  transfer.start = started;

  // libcurl writes here during the transfer, so the buffer has to live as long. Within this method
  // its name hides the errorText function.
  char errorText[CURL_ERROR_SIZE] = {0};
  HeaderList headers;
  // Go sends neither; libcurl would add them on its own.
  headers.add("Accept:");
  // A name with a colon and no value tells libcurl to leave the header out.
  headers.add("Expect:");
  // For the same reason an empty header that must be sent is written with a semicolon, "Name;".
  for (const auto& [name, value] : request.headers) headers.add(value.empty() ? name + ";" : name + ": " + value);

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  // Progress calls are off by default; without this line onProgress would not run, and neither a
  // cancelled context nor the header bound would stop a transfer.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // A redirect to another scheme therefore fails as an unsupported protocol, reported below as an
  // Address failure.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(
      curl, CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(options_.connectTimeout).count()));
  // The bound is the whole request's, redirects included.
  auto timeout = options_.timeout - (std::chrono::steady_clock::now() - started);
  // The deadline belongs to the context's own clock, so the time left is measured there before the
  // smaller bound is taken. With 30s allowed, 5s spent and a deadline 10s away, the result is 10s.
  if (const auto deadline = context.deadline()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - context.timeSource()->now());
    timeout = std::min(timeout, left);
  }
  // libcurl reads a time-out of 0 as no limit, so a bound that is used up becomes 1 ms.
  timeout = std::max(std::chrono::nanoseconds(std::chrono::milliseconds(1)), timeout);
  // A download's body may take as long as it takes; only its headers are bounded.
  if (!sink)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()));
  // The first option closes the connection afterwards, the second refuses one already open; both
  // are needed for a connection of its own.
  if (!options_.reuseConnections) {
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  }
  // Unless this is set, libcurl takes proxies from the environment's variables.
  if (options_.noProxy) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  }
  if (options_.http11Only) curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // libcurl reads no variable for its roots: name OpenSSL's explicitly.
  const char* certFile = std::getenv("SSL_CERT_FILE");
  // caFile wins over SSL_CERT_FILE; with neither, libcurl's built-in default applies.
  if (options_.caFile)
    curl_easy_setopt(curl, CURLOPT_CAINFO, options_.caFile->c_str());
  else if (certFile != nullptr && *certFile != '\0')
    curl_easy_setopt(curl, CURLOPT_CAINFO, certFile);

  // A GET with a body goes to the last branch, where CURLOPT_CUSTOMREQUEST keeps its method from
  // turning into POST.
  if (request.method == "GET" && request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    // Without this libcurl would wait for a body, which an answer to HEAD does not have.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    // libcurl does not copy the body, so request must outlive the transfer. The explicit size lets
    // the body hold zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(curl);
  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  long connects = 0;
  // Zero new connections means that the request went over one already open.
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
  // The strings libcurl returns here belong to the handle and last until its next use, so they are
  // copied into address and location.
  char* primaryIp = nullptr;
  long primaryPort = 0;
  curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &primaryIp);
  curl_easy_getinfo(curl, CURLINFO_PRIMARY_PORT, &primaryPort);
  const std::string address = primaryIp && *primaryIp ? std::string(primaryIp) + ":" + std::to_string(primaryPort) : "";
  char* redirectUrl = nullptr;
  // With following switched off, libcurl still works out the target, and makes a relative Location
  // absolute.
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirectUrl);

  // Called once per hop that reached a peer; after a failed connect, an address would be merely
  // the one tried.
  if (options_.connectionTrace && !address.empty() && code != CURLE_COULDNT_CONNECT)
    options_.connectionTrace(ConnectionInfo{connects == 0, address});

  const std::string prefix = operationName(request.method) + " \"" + request.url + "\"";
  if (code == CURLE_OK && transfer.redirect && redirectUrl != nullptr && *redirectUrl != '\0') location = redirectUrl;
  // A sink that stopped early gets the status and headers as a success.
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.sinkStopped)) return std::move(transfer.response);
  // Comes before the failure codes, so the caller sees the context's own error and not the abort
  // or time-out it caused.
  if (context.done()) return wrapError(prefix, context.err());
  // Wraps the kind together with the text; send looks the kind up to decide on a retry.
  const auto fail = [&](TransportFailure kind, const std::string& detail) -> Result<HttpResponse> {
    return Error(std::make_shared<TransportError>(kind, prefix + ": " + detail));
  };
  const std::string detail = *errorText ? errorText : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      if (osErrno == ECONNREFUSED) return fail(TransportFailure::Refused, "connect: connection refused");
      return fail(TransportFailure::Other, detail);
    case CURLE_COULDNT_RESOLVE_HOST:
      return fail(TransportFailure::Name, "dial tcp: lookup " + hostName(request.url) + ": no such host");
    // libcurl uses the same code for the connect bound and the whole-request bound, so both give
    // this text.
    case CURLE_OPERATION_TIMEDOUT:
      return fail(TransportFailure::TimedOut,
                  "context deadline exceeded (Client.Timeout exceeded while awaiting headers)");
    case CURLE_ABORTED_BY_CALLBACK:
      if (transfer.headerTimedOut)
        return fail(TransportFailure::TimedOut, "net/http: timeout awaiting response headers");
      return fail(TransportFailure::Other, detail);
    case CURLE_GOT_NOTHING:
      return fail(TransportFailure::ClosedWithoutAnswer, "EOF");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      if (osErrno == ECONNRESET) return fail(TransportFailure::Reset, "read: connection reset by peer");
      // Status 0 means that no status line came; after one, the answer broke off midway and counts
      // as Other.
      if (transfer.response.status == 0) return fail(TransportFailure::ClosedWithoutAnswer, "EOF");
      return fail(TransportFailure::Other, detail);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return fail(TransportFailure::Address, detail);
    // A handshake that broke off may pass the next time; a certificate
    // that cannot be trusted will not.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
      // A reset during the handshake counts as Reset, so a policy that retries resets covers it.
      if (osErrno == ECONNRESET) return fail(TransportFailure::Reset, "read: connection reset by peer");
      return fail(TransportFailure::Handshake, "tls: " + detail);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      if (osErrno == ECONNRESET) return fail(TransportFailure::Reset, "read: connection reset by peer");
      return fail(TransportFailure::Tls, "tls: " + detail);
    default:
      return fail(TransportFailure::Other, detail);
  }
}

// Each try replaces last, which holds an answer or an error. A status outside retriedStatuses,
// such as an unlisted 404, is returned at once as an ordinary answer.
Result<HttpResponse> HttpClient::send(const Context& context, const HttpRequest& request) {
  std::optional<Result<HttpResponse>> last;
  int attempts = 0;
  for (int n = 1; n <= policy_.attempts; ++n) {
    attempts = n;
    last.emplace(attempt(context, request, nullptr, std::nullopt));
    // An answer that arrives as the context ends is turned into the context's error; a failure is
    // returned as it is.
    if (context.done())
      return last->ok() ? Result<HttpResponse>(
                              wrapError(operationName(request.method) + " \"" + request.url + "\"", context.err()))
                        : *last;
    bool retry = false;
    std::optional<std::chrono::nanoseconds> wait;
    if (!last->ok()) {
      const auto transport = errorAs<TransportError>(last->error());
      // An error that holds no TransportError is not retried.
      retry = transport && policy_.retriedFailures.contains(transport->kind);
    } else {
      const int status = (*last)->status;
      retry = policy_.retriedStatuses.contains(status);
      if (retry && policy_.honourRetryAfter && (status == 429 || status == 503)) {
        wait = parseRetryAfter((*last)->header("Retry-After"), time_->now());
        // A server that asks for 120s under a cap of 30s gets 30s.
        if (wait && policy_.retryAfterCap && *wait > *policy_.retryAfterCap) wait = policy_.retryAfterCap;
      }
    }
    if (!retry) return std::move(*last);
    // Leaves before the pause, so there is no wait after the last attempt.
    if (n == policy_.attempts) break;
    // backoff(n) is evaluated even when Retry-After supplies the wait, so random growth draws from
    // the random source either way.
    const auto pause = wait.value_or(backoff(n));
    if (options_.retryTrace)
      options_.retryTrace({request.method, request.url, n, policy_.attempts, pause,
                           last->ok() ? "status " + std::to_string((*last)->status) : errorText(last->error())});
    // sleep returning false ends the loop; if the context then has no error of its own, the
    // cancelled error stands in.
    if (!time_->sleep(pause, context))
      return wrapError(operationName(request.method) + " \"" + request.url + "\"",
                       context.err() ? context.err() : contextCanceled());
  }
  const std::string givingUp =
      request.method + " " + request.url + " giving up after " + std::to_string(attempts) + " attempt(s)";
  // Reached when the last try was still worth retrying: the policy chooses between an error that
  // tells the number of attempts and the last result as it came.
  if (!last->ok())
    return policy_.whenSpent == RetryPolicy::WhenSpent::Error ? wrapError(givingUp, last->error()) : *last;
  if (policy_.whenSpent == RetryPolicy::WhenSpent::Error) return newError(givingUp);
  return std::move(*last);
}

// Runs a single attempt outside the retry policy, since pieces already handed to the sink could
// not be taken back.
Result<HttpResponse> HttpClient::download(const Context& context, const HttpRequest& request,
                                          const std::function<bool(std::string_view)>& sink,
                                          std::chrono::nanoseconds headerTimeout) {
  // Adapts the simpler sink by reference; both outlive the call because attempt returns only after
  // the transfer ends.
  const HeadSink withoutHead = [&sink](const HttpResponse&, std::string_view piece) { return sink(piece); };
  return attempt(context, request, &withoutHead, headerTimeout);
}

Result<HttpResponse> HttpClient::download(const Context& context, const HttpRequest& request, const HeadSink& sink,
                                          std::chrono::nanoseconds headerTimeout) {
  return attempt(context, request, &sink, headerTimeout);
}

// Returns nothing for a value it cannot read, and send then falls back to its own backoff.
std::optional<std::chrono::nanoseconds> parseRetryAfter(std::string_view value,
                                                        std::chrono::system_clock::time_point now) {
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    // Nine digits are at most 999999999 seconds, just under 10^18 ns, which fits in 64 bits; ten
    // digits could overflow.
    if (value.size() > 9) return std::nullopt;
    return std::chrono::seconds(std::atol(std::string(value).c_str()));
  }
  // "Sun, 06 Nov 1994 08:49:37 GMT", the form servers send.
  std::tm fields{};
  const std::string text(value);
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &fields);
  // Text left over after "GMT" makes the whole value unreadable.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // timegm reads the fields as UTC; mktime would shift them by the local zone.
  const auto at = std::chrono::system_clock::from_time_t(timegm(&fields));
  // A date already past means retry at once, which differs from no value at all.
  if (at <= now) return std::chrono::nanoseconds(0);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at - now);
}

}  // namespace Plix10::Services
