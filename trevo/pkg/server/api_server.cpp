#include "trevo/pkg/server/api_server.h"

#include <strings.h>

#include <chrono>

#include <httplib.h>

#include "services/crash/crash_settings.h"
#include "services/platform/go_format.h"
#include "services/platform/json_reader.h"
#include "trevo/pkg/clients/local_api_records.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/server/access_guard.h"
#include "trevo/pkg/server/chunked_body.h"
#include "trevo/pkg/server/connection_guard.h"
#include "trevo/pkg/server/frame_http_server.h"
#include "trevo/pkg/server/request_framing.h"
#include "trevo/pkg/server/request_target.h"

namespace Trevo::Server {
using Plix10::Services::Context;
using Plix10::Services::errorText;
using Plix10::Services::goEscape;
using Plix10::Services::newError;
using Plix10::Services::Result;

namespace {

const char* const kSuffix = "(?:\\.[A-Za-z0-9]+)?";
const char* const kValidationHeaders[] = {"If-Modified-Since", "If-None-Match", "If-Match", "If-Unmodified-Since",
                                          "If-Range"};

// The client address for the log: a peer's text, its control characters
// escaped (the library decodes escapes in field values).
std::string forwardedClient(const httplib::Request& request) {
  std::string forwarded = request.get_header_value("X-Forwarded-For");
  if (!forwarded.empty()) {
    forwarded = forwarded.substr(0, forwarded.find(','));
    const auto first = forwarded.find_first_not_of(' ');
    const auto last = forwarded.find_last_not_of(' ');
    if (first != std::string::npos) return goEscape(forwarded.substr(first, last - first + 1));
  }
  const std::string real = request.get_header_value("X-Real-IP");
  return goEscape(real.empty() ? request.remote_addr : real);
}

// Every answer the server writes, an error of the library's own included,
// passes here once it is complete: each of these headers is there once.
void noCache(httplib::Response& response) {
  const std::pair<const char*, const char*> headers[] = {
      {"Cache-Control", "no-cache, no-store, no-transform, must-revalidate, private, max-age=0"},
      {"Pragma", "no-cache"},
      {"X-Accel-Expires", "0"},
      {"Expires", "Thu, 01 Jan 1970 00:00:00 GMT"},
  };
  for (const auto& [name, value] : headers) {
    response.headers.erase(name);
    response.set_header(name, value);
  }
}

// A request that carries its own body: the peer's claimed length, or -1.
long long claimedLength(const httplib::Request& request) {
  if (!request.has_header("Content-Length")) return -1;
  const std::string text = request.get_header_value("Content-Length");
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoll(text);
}

// The methods whose requests the library reads a body for.
bool takesBody(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

bool chunked(const httplib::Request& request) {
  return strcasecmp(request.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
}

// Whether the request sends a body after its head (or may: a length that
// is no number).
bool carriesBody(const httplib::Request& request) {
  return request.has_header("Transfer-Encoding") ||
         (request.has_header("Content-Length") && claimedLength(request) != 0);
}

// The answer to a request whose body is left unread: the connection
// ends with it, so that the rest is never taken for a next request.
void closingAnswer() {
  if (ConnectionStream* stream = currentStream()) stream->closeAfterAnswer();
}

// The answer of a connection that ends with it says so.
void markClosing(httplib::Response& response) {
  const ConnectionStream* stream = currentStream();
  if (!stream || !(stream->closing() || stream->headUntaken())) return;
  response.headers.erase("Keep-Alive");
  if (!response.has_header("Connection")) response.set_header("Connection", "close");
}

// Every connection of the server on a thread of the guard's, watched by it.
class GuardQueue : public httplib::TaskQueue {
 public:
  explicit GuardQueue(ConnectionGuard& guard) : guard_(guard) {}
  void enqueue(std::function<void()> fn) override { guard_.run(std::move(fn)); }
  void shutdown() override { guard_.drain(); }

 private:
  ConnectionGuard& guard_;
};

void handlerFault(const std::string& fault, const std::string& stack, httplib::Response& response) {
  Log::error(fault + ":" + stack);
  if (const auto reporter = Plix10::Services::processReporter()) reporter->capture({fault, stack, {{"stack", stack}}});
  response = httplib::Response();
  response.status = 500;
}

}  // namespace

void answerJson(httplib::Response& response, int status, const std::string& json) {
  response.status = status;
  response.set_content(json, kJsonContentType);
}

void answerError(httplib::Response& response, int status, const std::string& text) {
  answerJson(response, status, Clients::encode(Clients::ApiError{text}));
}

bool readJsonBody(const ApiRequest& request, httplib::Response& response, Json::Value& into) {
  auto parsed = Plix10::Services::parseJsonStrict(request.http.body);
  if (!parsed) {
    answerError(response, 400, errorText(parsed.error()));
    return false;
  }
  into = std::move(*parsed);
  return true;
}

ApiHandler DebugApi(ApiHandler) {
  return [](const ApiRequest&, httplib::Response& response) {
    response.status = 404;
    response.body.clear();
  };
}

ApiServer::ApiServer(Context serviceContext) : ApiServer(std::move(serviceContext), ConnectionLimits{}) {}

ApiServer::ApiServer(Context serviceContext, const ConnectionLimits& limits)
    : context_(std::move(serviceContext)),
      guard_(std::make_unique<ConnectionGuard>(limits)),
      server_(std::make_unique<FrameHttpServer>(
          *guard_, [this](httplib::Request& request, ConnectionStream& stream) { prepare(request, stream); },
          limits.idleTimeout)),
      machineName_(machineName()) {
  // One slow or idle caller must not hold up the others: reads wait at
  // most 5 s, an idle keep-alive connection is closed after 2 s, and the
  // guard cuts a connection whose request has not arrived whole in 10 s
  // (the limits' defaults).
  http().set_read_timeout(limits.ioTimeout);
  http().set_write_timeout(limits.ioTimeout);
  // The Keep-Alive header tells a client how long an idle connection is
  // kept: never longer than it is.
  http().set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idleTimeout).count());
  // A chunked body is cut at its route's bound as it is read; one with a
  // length above it is refused before routing.
  http().set_payload_max_length(kDefaultMaxBody);
  http().new_task_queue = [this] { return new GuardQueue(*guard_); };
  // The library's default also sets SO_REUSEPORT, which would let another
  // program of the same account bind this port beside us and receive part
  // of the connections (credentials included): reuse of the address only.
  http().set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Access decisions use the socket's peer; the guard runs before routing
  // so that it covers every path under /api, known or not.
  http().set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (!screened(request, response)) return httplib::Server::HandlerResponse::Unhandled;
    if (carriesBody(request)) closingAnswer();
    return httplib::Server::HandlerResponse::Handled;
  });
  http().set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    noCache(response);
    markClosing(response);
  });
  http().set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    guard_->handling(false);
    if (!Log::enabled(Log::Level::Info)) return;
    Log::info(forwardedClient(request) + " " + request.method + " " + goEscape(request.path) + " " +
              std::to_string(response.status));
  });
  // A fault that escapes outside the wrapped handlers (the router itself).
  http().set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr fault) {
    try {
      std::rethrow_exception(fault);
    } catch (const std::exception& error) {
      handlerFault(error.what(), Plix10::Services::currentStack(), response);
    } catch (...) {
      handlerFault("unknown fault", Plix10::Services::currentStack(), response);
    }
  });
}

ApiServer::~ApiServer() { stop(); }

httplib::Server& ApiServer::http() { return *server_; }

std::function<void(const httplib::Request&, httplib::Response&)> ApiServer::wrap(ApiHandler handler, Access access) {
  return [this, handler = std::move(handler), access](const httplib::Request& original, httplib::Response& response) {
    if (access == Access::LoopbackOnly && !isLoopbackPeer(peerAddress(original))) {
      answerError(response, 403, "доступ запрещён");
      return;
    }
    httplib::Request request = original;
    for (const char* header : kValidationHeaders) request.headers.erase(header);
    const ApiRequest api{request, context_, forwardedClient(original)};
    guard_->handling(true);
    try {
      handler(api, response);
    } catch (const Plix10::Services::Fault& fault) {
      handlerFault(fault.text(), fault.stack(), response);
    } catch (const std::exception& fault) {
      handlerFault(fault.what(), Plix10::Services::currentStack(), response);
    } catch (...) {
      handlerFault("unknown fault", Plix10::Services::currentStack(), response);
    }
    guard_->handling(false);
    if (!response.body.empty() && !response.has_header("Content-Type"))
      response.set_header("Content-Type", kJsonContentType);
  };
}

void ApiServer::get(const std::string& pattern, ApiHandler handler, Access access) {
  routes_.push_back({std::regex(pattern + kSuffix), false});
  http().Get(pattern + kSuffix, wrap(std::move(handler), access));
}

void ApiServer::post(const std::string& pattern, ApiHandler handler, Access access, size_t maxBody) {
  bodyLimits_.emplace_back(std::regex(pattern + kSuffix), maxBody);
  routes_.push_back({std::regex(pattern + kSuffix), true});
  if (maxBody > kDefaultMaxBody) http().set_payload_max_length(maxBody);
  // The body is read here, at most maxBody bytes of it in any framing;
  // chunks by the strict reader, so that a chunk running on past its size
  // is refused rather than taken for the end of the body.
  http().Post(pattern + kSuffix,
              [inner = wrap(std::move(handler), access), maxBody](
                  const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
                std::string body;
                bool tooLarge = false;
                const BodyReceiver receive = [&](const char* data, size_t size) {
                  tooLarge = body.size() + size > maxBody;
                  if (!tooLarge) body.append(data, size);
                  return !tooLarge;
                };
                ConnectionStream* stream = currentStream();
                const bool whole = stream && chunked(request) ? readChunkedBody(*stream, receive) == ChunkedRead::Whole
                                                              : reader(receive);
                if (!whole) {
                  response = httplib::Response();
                  closingAnswer();
                  if (tooLarge || (stream && stream->overBudget()))
                    answerError(response, 413, "слишком большое тело запроса");
                  else
                    response.status = 400;
                  return;
                }
                httplib::Request withBody = request;
                withBody.body = std::move(body);
                inner(withBody, response);
              });
}

void ApiServer::prepare(httplib::Request& request, ConnectionStream& stream) {
  guard_->handling(false);
  const RequestFraming framing = readRequestFraming(stream.takeHead(), request.version);
  if (framing.invalid) {
    stream.refuseRequest();
    return;
  }
  if (framing.closeAfterAnswer) stream.closeAfterAnswer();
  const RequestTarget target = readRequestTarget(request.target);
  if (target.invalid) {
    stream.refuseRequest();
    return;
  }
  if (target.absolute) {
    // Routed by its origin form; the target's host stands for the Host
    // field, which a client sends beside it only for an older server.
    request.target = target.origin;
    request.path = httplib::detail::decode_url(target.origin.substr(0, target.origin.find('?')), false);
    request.headers.erase("Host");
    request.set_header("Host", target.authority);
  }
  // From here on the library and the routes read the framing the head
  // gives, in one plain form: chunks alone, or one length.
  request.headers.erase("Content-Length");
  request.headers.erase("Transfer-Encoding");
  if (framing.chunked) request.set_header("Transfer-Encoding", "chunked");
  if (framing.length >= 0) request.set_header("Content-Length", std::to_string(framing.length));
  if (!takesBody(request.method)) {
    // The library reads no body for these: whatever was sent must not be
    // taken for the next request.
    if (carriesBody(request)) stream.closeAfterAnswer();
    return;
  }
  // Under HTTP/1.1 a request with neither a length nor chunks has no body;
  // the library would otherwise read on until the peer closes.
  if (!request.has_header("Content-Length") && !request.has_header("Transfer-Encoding"))
    request.set_header("Content-Length", "0");
  stream.allow(wireBudget(maxBodyFor(request.path)));
}

bool ApiServer::screened(const httplib::Request& request, httplib::Response& response) {
  if (const ConnectionStream* stream = currentStream(); stream && stream->refused()) {
    response.status = 400;
    return true;
  }
  if (claimedLength(request) > static_cast<long long>(maxBodyFor(request.path))) {
    answerError(response, 413, "слишком большое тело запроса");
    return true;
  }
  if (request.path.rfind("/api", 0) == 0 && refusedByBrowserGuard(request, machineName_)) {
    answerError(response, 403, "доступ запрещён");
    return true;
  }
  if (request.path.rfind("/api", 0) == 0 && accessCheck_ && accessCheck_(request, peerAddress(request), response))
    return true;
  if (const std::string allowed = otherMethods(request); !allowed.empty()) {
    response.status = 405;
    response.set_header("Allow", allowed);
    return true;
  }
  // A body that no route reads (a static file's path, an unknown one) is
  // never read: the answer comes at once.
  if (takesBody(request.method) && carriesBody(request) && !(request.method == "POST" && takesBodyAt(request.path))) {
    response.status = 404;
    return true;
  }
  return false;
}

std::string ApiServer::otherMethods(const httplib::Request& request) const {
  bool get = false;
  bool post = false;
  for (const auto& route : routes_) {
    if (!std::regex_match(request.path, route.pattern)) continue;
    (route.post ? post : get) = true;
  }
  // The library answers HEAD with the GET route.
  const bool routed = request.method == "POST" ? post : (request.method == "GET" || request.method == "HEAD") && get;
  if (routed || !(get || post)) return "";
  return get && post ? "GET, HEAD, POST" : get ? "GET, HEAD" : "POST";
}

bool ApiServer::takesBodyAt(const std::string& path) const {
  for (const auto& [pattern, limit] : bodyLimits_)
    if (std::regex_match(path, pattern)) return true;
  return false;
}

size_t ApiServer::maxBodyFor(const std::string& path) const {
  for (const auto& [pattern, limit] : bodyLimits_)
    if (std::regex_match(path, pattern)) return limit;
  return kDefaultMaxBody;
}

size_t ApiServer::connections() const { return guard_->connections(); }

size_t ApiServer::serveConnection(int socket) { return server_->serveConnection(socket); }

void ApiServer::getRaw(const std::string& pattern, ApiHandler handler) {
  http().Get(pattern, wrap(std::move(handler), Access::Anyone));
}

std::string ApiServer::peerAddress(const httplib::Request& request) const {
  return peerSource_ ? peerSource_(request) : request.remote_addr;
}

void ApiServer::mountDebugApi(const std::string& prefix) {
  const std::string pattern = prefix + "(?:/.*)?";
  auto guard = wrap(DebugApi(nullptr), Access::Anyone);
  http().Get(pattern, guard);
  http().Post(pattern, guard);
  http().Put(pattern, guard);
  http().Patch(pattern, guard);
  http().Delete(pattern, guard);
  http().Options(pattern, guard);
}

bool ApiServer::mountStatic(const std::string& mountPoint, const std::string& folder) {
  return http().set_mount_point(mountPoint, folder);
}

Result<int> ApiServer::start(const std::string& host, int port) {
  int bound = port;
  if (port == 0)
    bound = http().bind_to_any_port(host);
  else if (!http().bind_to_port(host, port))
    bound = -1;
  if (bound <= 0) return newError("listen tcp " + host + ":" + std::to_string(port) + ": bind: address already in use");
  server_->deepenListenQueue();
  thread_ = std::thread([this] { http().listen_after_bind(); });
  // Running before the caller goes on, so that an early stop is not lost.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!http().is_running() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

void ApiServer::stop() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace Trevo::Server
