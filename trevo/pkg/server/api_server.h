// The local-API server frame of the Trevo services. Every request passes
// these filters in this order: the client address from the forwarding
// headers (for the log line only); a log line without colour codes; a
// handler fault answered 500, logged and reported; a file-type suffix
// (".json") left out of routing; the no-cache headers, with the request's
// cache-validation headers dropped; JSON as the default content type; the
// service context on the request. Before routing, the access guard
// refuses what must not reach the API (access_guard.h).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <json/value.h>

#include "services/platform/context.h"
#include "services/platform/error.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace Trevo::Server {

// What a handler is given: the request with its validation headers dropped,
// the service context ("context") and the client address for the log (a
// peer's text: its control characters escaped).
struct ApiRequest {
  const httplib::Request& http;
  Plix10::Services::Context context;
  std::string clientAddress;
};

using ApiHandler = std::function<void(const ApiRequest&, httplib::Response&)>;
// A further access rule for the paths under "/api", given the request and
// its socket peer; true when it answered (refused) the request itself.
using ApiAccessCheck = std::function<bool(const httplib::Request&, const std::string& peer, httplib::Response&)>;
// Where the socket peer's address comes from (tests simulate remote peers).
using PeerAddressSource = std::function<std::string(const httplib::Request&)>;

enum class Access {
  Anyone,
  // /service_shutdown and POST /settings_changed.
  LoopbackOnly,
};

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";
// The largest request body a route takes unless it says otherwise: the
// API's bodies are small JSON records. A larger one is answered 413: with
// its length announced before a byte of it is read, in chunks as soon as
// the bound is passed. A body sent where no route reads one is answered
// 404 unread (405 on a route's path, as below), and a POST with neither
// length nor chunks has an empty body.
inline constexpr size_t kDefaultMaxBody = 64 * 1024;
// The settings notices between the services carry no body that is read.
inline constexpr size_t kNoticeMaxBody = 4 * 1024;
// What a body of at most bound bytes may take on the wire: chunk heads
// and a trailer besides the data.
constexpr size_t wireBudget(size_t bound) { return 2 * bound + 16 * 1024; }

class ConnectionGuard;
class ConnectionStream;
class FrameHttpServer;
struct ConnectionLimits;

class ApiServer {
 public:
  explicit ApiServer(Plix10::Services::Context serviceContext);
  ApiServer(Plix10::Services::Context serviceContext, const ConnectionLimits& limits);
  ~ApiServer();
  ApiServer(const ApiServer&) = delete;
  ApiServer& operator=(const ApiServer&) = delete;

  // pattern is a path regex (as cpp-httplib routes take them) under the
  // API; an optional file-type suffix is added to it. Another method on a
  // path of these routes is answered 405 with the methods they take in
  // "Allow".
  void get(const std::string& pattern, ApiHandler handler, Access access = Access::Anyone);
  void post(const std::string& pattern, ApiHandler handler, Access access = Access::Anyone,
            size_t maxBody = kDefaultMaxBody);
  // Every method on prefix and below it answers 404 with an empty body.
  void mountDebugApi(const std::string& prefix);
  // Static files (the web GUI), served without suffix removal.
  bool mountStatic(const std::string& mountPoint, const std::string& folder);

  // Binds to host:port (port 0: any free port) and serves in a thread of
  // its own; answers the bound port or the error.
  Plix10::Services::Result<int> start(const std::string& host, int port);
  void stop();

  // Runs after the browser guard on every path under "/api".
  void setApiAccessCheck(ApiAccessCheck check) { accessCheck_ = std::move(check); }
  void setPeerAddressSource(PeerAddressSource source) { peerSource_ = std::move(source); }
  std::string peerAddress(const httplib::Request& request) const;
  // A GET route outside the API's filters for file-type suffixes: the
  // handler answers as it likes, with the no-cache headers added.
  void getRaw(const std::string& pattern, ApiHandler handler);

  // For the tests of the guard: the machine name the Host check accepts.
  void setMachineName(std::string name) { machineName_ = std::move(name); }

  // Connections open now (for the tests of the connection limits).
  size_t connections() const;
  // Serves a connected socket on this thread as if it had been accepted,
  // then closes it (tests and the fuzz target hand the frame raw bytes
  // over a socket pair). Answers the most bytes one request of it made
  // the server read; no request takes more than the head's budget and its
  // route's wireBudget.
  size_t serveConnection(int socket);

 private:
  httplib::Server& http();
  std::function<void(const httplib::Request&, httplib::Response&)> wrap(ApiHandler handler, Access access);
  // The body bound of the route that a request's path names.
  size_t maxBodyFor(const std::string& path) const;
  // Whether a POST route reads a body at path.
  bool takesBodyAt(const std::string& path) const;
  // The methods of the routes on the request's path when none of them
  // takes its method ("GET, HEAD"), else empty.
  std::string otherMethods(const httplib::Request& request) const;
  // Once a request's head is read: its body's framing and budget.
  void prepare(httplib::Request& request, ConnectionStream& stream);
  // Before routing: true when the request is refused or answered here.
  bool screened(const httplib::Request& request, httplib::Response& response);

  Plix10::Services::Context context_;
  // Declared before the server, which uses it to its end.
  std::unique_ptr<ConnectionGuard> guard_;
  std::unique_ptr<FrameHttpServer> server_;
  std::vector<std::pair<std::regex, size_t>> bodyLimits_;
  struct Route {
    std::regex pattern;
    bool post = false;
  };
  std::vector<Route> routes_;
  std::string machineName_;
  ApiAccessCheck accessCheck_;
  PeerAddressSource peerSource_;
  std::thread thread_;
};

// The guard "DebugApi": answers 404 with an empty body and never calls the
// handler behind it.
ApiHandler DebugApi(ApiHandler inner);

// A JSON answer (the records' encoders escape HTML and end with a line feed).
void answerJson(httplib::Response& response, int status, const std::string& json);
// The error record with a status.
void answerError(httplib::Response& response, int status, const std::string& text);
// The request body as JSON; a body that does not decode is answered 400
// with the error record, and false tells the handler to stop there.
bool readJsonBody(const ApiRequest& request, httplib::Response& response, Json::Value& into);

}  // namespace Trevo::Server
