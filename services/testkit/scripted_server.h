// A scripted HTTP(S) server on 127.0.0.1 at an ephemeral port, for the
// services' clients: routes with canned answers (or handlers), answers held
// back until the test releases them, and a log of every request with its
// headers and body. The later registration, update and cloud servers of the
// tests are scripts for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/testkit/test_ca.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace Plix10::Services::Testing {

struct RecordedRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // "a=1&b=2" as sent
  std::multimap<std::string, std::string> headers;
  std::string body;
  std::string header(const std::string& name) const;
};

struct CannedAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType = "application/json";
  // Held until release() is called (for time-outs and cancellations).
  bool hold = false;
  // A slow body: sent in pieces of this size with this pause before each
  // (the pause is the peer's slowness; tests never assert on it).
  size_t pieceSize = 0;
  std::chrono::milliseconds piecePause{0};
};

class ScriptedServer {
 public:
  // HTTPS with the given certificates, or plain HTTP without them.
  explicit ScriptedServer(std::optional<TestCertificates> tls = std::nullopt);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:PORT" (or http).
  std::string baseUrl() const;

  // Answers for a method and path, given in turn; the last repeats.
  void script(const std::string& method, const std::string& path, std::vector<CannedAnswer> answers);
  // A handler for a method and path (runs in the server's thread).
  void handle(const std::string& method, const std::string& path,
              std::function<CannedAnswer(const RecordedRequest&)> handler);

  // Lets held answers go.
  void release();
  // Blocks (up to a generous bound) until count requests were logged.
  bool waitForRequests(size_t count);
  std::vector<RecordedRequest> requests() const;

 private:
  void serve(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  bool tls_ = false;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::map<std::string, std::vector<CannedAnswer>> scripts_;
  std::map<std::string, std::function<CannedAnswer(const RecordedRequest&)>> handlers_;
  std::vector<RecordedRequest> requests_;
};

// A bare TCP listener on 127.0.0.1 that misbehaves on purpose: it accepts
// and then closes without an answer, resets the connection, never answers,
// or answers whatever came (a TLS hello too) with a plain HTTP error, as a
// server without TLS on an https address does.
class RawPeer {
 public:
  enum class Behaviour { CloseWithoutAnswer, Reset, Silent, PlainAnswer };
  explicit RawPeer(Behaviour behaviour);
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  int port() const { return port_; }
  int accepted() const;

 private:
  void run();
  Behaviour behaviour_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  int accepted_ = 0;
  std::vector<int> open_;
};

// A port for a server the test starts itself, free at the time of the call
// and below the kernel's ephemeral range, so that no connection's source
// port takes it before the server binds it; never the same twice in a
// process.
int freePort();

// A port on 127.0.0.1 where nothing listens: connections to it are refused.
// It stays reserved until the process ends.
int closedPort();

// A host name that stands for another machine and that no query is ever
// sent for: a label longer than 63 bytes cannot be put into a DNS query, so
// the resolver refuses the name itself, and ".invalid" is never delegated
// should one accept it. Should a client try it, nothing leaves the machine.
std::string unresolvableHost();

}  // namespace Plix10::Services::Testing
