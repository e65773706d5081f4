// What any program on this machine (and, for the web GUI, any peer on its
// network) may send a Trevo service's local API: the input is one
// connection's raw bytes, handed to the real frame (the API server with
// routes like the services register) over a socket pair, without a
// listener. The peer sends the bytes, closes its sending side so that the
// server sees the end at once, and reads every answer until the server
// closes. What must hold whatever was sent:
//   - every answer is a well-formed HTTP/1.1 answer, its body as long as it
//     says, and nothing follows an answer that says the connection closes,
//     nor the answer to a head that was not read whole;
//   - no request makes the server read more than the head's budget and the
//     wire budget of the largest body a route takes (bodies no route reads
//     are never read);
//   - a handler never sees a body over its route's bound.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "fuzz_support.h"
#include "services/platform/context.h"
#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/server/api_server.h"
#include "trevo/pkg/server/connection_guard.h"
#include "trevo/pkg/server/frame_http_server.h"

namespace {

using Trevo::Server::Access;
using Trevo::Server::ApiRequest;
using Trevo::Server::ApiServer;

// A small bound, so that short inputs reach it in either framing.
constexpr size_t kConfigMaxBody = 512;
// The largest bound of the routes below.
constexpr size_t kLargestBound = Trevo::Server::kNoticeMaxBody;
// The answers of one connection come within this even on a loaded machine;
// a server that takes longer has stopped seeing the peer's end.
constexpr auto kConversationBound = std::chrono::seconds(20);

class Silent : public Trevo::Log::Sink {
 public:
  void write(Trevo::Log::Level, std::string_view) override {}
};

void checkBody(const ApiRequest& request, size_t bound) {
  if (request.http.body.size() > bound) Plix10::Fuzz::fail("a handler gets no body over its route's bound");
}

Trevo::Server::ConnectionLimits harnessLimits() {
  // The log line of each request is formatted, and goes nowhere.
  Trevo::Log::setSink(std::make_shared<Silent>());
  Trevo::Log::setMinimumLevel(Trevo::Log::Level::Info);
  // Short waits: with the peer's end closed the server waits for nothing,
  // and a fault that makes it wait must not hold each input for seconds.
  Trevo::Server::ConnectionLimits limits;
  limits.requestDeadline = std::chrono::milliseconds(2000);
  limits.ioTimeout = std::chrono::milliseconds(500);
  limits.idleTimeout = std::chrono::milliseconds(500);
  return limits;
}

void registerRoutes(ApiServer& api) {
  api.setMachineName("till-7");
  // A socket pair has no address: its peer is this machine.
  api.setPeerAddressSource([](const httplib::Request&) { return std::string("127.0.0.1"); });
  api.get("/api/v1/version", [](const ApiRequest&, httplib::Response& response) {
    Trevo::Server::answerJson(response, 200, "{\"version\":\"1.2.3\"}\n");
  });
  api.post(
      "/api/v1/config",
      [](const ApiRequest& request, httplib::Response& response) {
        checkBody(request, kConfigMaxBody);
        Json::Value body;
        if (!Trevo::Server::readJsonBody(request, response, body)) return;
        Trevo::Server::answerJson(response, 200, "null\n");
      },
      Access::Anyone, kConfigMaxBody);
  api.post(
      "/api/v1/settings_changed",
      [](const ApiRequest& request, httplib::Response& response) {
        checkBody(request, Trevo::Server::kNoticeMaxBody);
        Trevo::Server::answerJson(response, 200, "{}\n");
      },
      Access::LoopbackOnly, Trevo::Server::kNoticeMaxBody);
  api.mountDebugApi("/api/debug");
  const std::filesystem::path files = Plix10::Fuzz::scratch().path() / "gui";
  std::error_code ignored;
  std::filesystem::create_directories(files, ignored);
  std::ofstream(files / "index.html") << "<html></html>";
  if (!api.mountStatic("/", files.string())) Plix10::Fuzz::fail("the GUI's files are mounted");
}

// Built once per process; it ends with the process, no connection open.
ApiServer& server() {
  static ApiServer api(Plix10::Services::Context(), harnessLimits());
  static const bool routed = (registerRoutes(api), true);
  (void)routed;
  return api;
}

// The peer: sends the bytes while it reads the answers, closes its sending
// side once all are sent (or the server took no more), and answers all the
// server sent until it closed.
std::string converse(int socket, const uint8_t* data, size_t size) {
  std::string answers;
  size_t sent = 0;
  bool sending = true;
  if (size == 0) {
    ::shutdown(socket, SHUT_WR);
    sending = false;
  }
  const auto until = std::chrono::steady_clock::now() + kConversationBound;
  for (;;) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd watched{socket, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(rest.count(), 0)));
    if (ready == 0) Plix10::Fuzz::fail("the server ends a connection whose peer has sent all it had");
    if (ready < 0) continue;
    if (watched.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[8192];
      const ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got == 0) break;
      if (got > 0)
        answers.append(buffer, static_cast<size_t>(got));
      else if (errno != EAGAIN && errno != EINTR)
        break;
    }
    if (sending && (watched.revents & POLLOUT)) {
      const ssize_t put = ::send(socket, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0) sent += static_cast<size_t>(put);
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || sent == size) {
        ::shutdown(socket, SHUT_WR);
        sending = false;
      }
    }
  }
  return answers;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The answers as the peer reads them, one after another; answers how many
// are final (not interim).
size_t checkAnswers(std::string_view rest) {
  size_t finals = 0;
  bool closed = false;
  while (!rest.empty()) {
    if (closed) Plix10::Fuzz::fail("nothing follows an answer that closes the connection");
    // "HTTP/1.1 200 OK"
    const size_t lineEnd = rest.find("\r\n");
    if (lineEnd == std::string_view::npos) Plix10::Fuzz::fail("an answer's status line is whole");
    const std::string_view status = rest.substr(0, lineEnd);
    if (status.size() < 13 || status.substr(0, 9) != "HTTP/1.1 " || status[9] < '1' || status[9] > '5' ||
        !isDigit(status[10]) || !isDigit(status[11]) || status[12] != ' ')
      Plix10::Fuzz::fail("an answer begins with a well-formed status line");
    const bool interim = status[9] == '1';
    rest.remove_prefix(lineEnd + 2);
    long long length = -1;
    for (;;) {
      const size_t end = rest.find("\r\n");
      if (end == std::string_view::npos) Plix10::Fuzz::fail("an answer's head is whole");
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(end + 2);
      if (line.empty()) break;
      const size_t colon = line.find(": ");
      if (colon == 0 || colon == std::string_view::npos) Plix10::Fuzz::fail("an answer's header is a name and value");
      const std::string_view name = line.substr(0, colon);
      const std::string_view value = line.substr(colon + 2);
      if (name == "Content-Length") {
        if (value.empty() || value.size() > 12) Plix10::Fuzz::fail("an answer's length is a number");
        length = 0;
        for (char c : value) {
          if (!isDigit(c)) Plix10::Fuzz::fail("an answer's length is a number");
          length = length * 10 + (c - '0');
        }
      }
      if (name == "Connection" && value == "close") closed = true;
    }
    if (interim) {
      if (closed) Plix10::Fuzz::fail("an interim answer does not close the connection");
      continue;
    }
    if (length < 0) Plix10::Fuzz::fail("an answer says its length");
    ++finals;
    // An answer to HEAD says the length of a body it does not send.
    const bool headOnly = rest.empty() || rest.substr(0, 9) == "HTTP/1.1 ";
    if (length > 0 && !headOnly) {
      if (rest.size() < static_cast<size_t>(length)) Plix10::Fuzz::fail("an answer's body is as long as it says");
      rest.remove_prefix(static_cast<size_t>(length));
    }
  }
  return finals;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ApiServer& api = server();
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) Plix10::Fuzz::fail("a socket pair is made");
  std::string answers;
  std::thread peer([&] { answers = converse(pair[1], data, size); });
  // The server closes its end when the connection is over.
  const size_t largestRequest = api.serveConnection(pair[0]);
  peer.join();
  ::close(pair[1]);

  if (largestRequest > Trevo::Server::FrameHttpServer::kHeadBudget + Trevo::Server::wireBudget(kLargestBound))
    Plix10::Fuzz::fail("no request makes the server read past its head's and its route's budgets");
  const size_t finals = checkAnswers(answers);
  // A head ends with an empty line after a line feed: without one within
  // the budget the first request's head was never read whole, and what
  // follows it is not taken for another request. One empty line before
  // the request line is passed over outside the budget.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t skipped = input.substr(0, 2) == "\r\n" ? 2 : 0;
  if (input.substr(skipped, Trevo::Server::FrameHttpServer::kHeadBudget).find("\n\r\n") == std::string_view::npos &&
      finals > 1)
    Plix10::Fuzz::fail("a request whose head is not read whole is the connection's last");
  return 0;
}
