#include "services/testkit/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include <httplib.h>

namespace Plix10::Services::Testing {
namespace {

constexpr auto kGenerousWait = std::chrono::seconds(60);

// The ports a test chooses by number start here, above the well-known and
// most registered services' ports.
constexpr int kFirstChosenPort = 20000;

// The first port of the kernel's ephemeral range (32768 unless the machine
// says otherwise).
int firstEphemeralPort() {
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  int first = 0;
  if (!(range >> first) || first <= kFirstChosenPort + 1000 || first > 65535) return 32768;
  return first;
}

// A socket bound to `port` on 127.0.0.1 (0: one the kernel chooses, then
// written back), listening if asked; -1 when the port cannot be had.
int tryBindLoopback(int& port, bool listening) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && ::listen(fd, 16) != 0) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// A socket bound to a kernel-chosen port on 127.0.0.1, listening if asked.
int bindLoopback(int& port, bool listening) {
  port = 0;
  const int fd = tryBindLoopback(port, listening);
  if (fd < 0) throw std::runtime_error("test peer: cannot bind a loopback port");
  return fd;
}

int listenOnLoopback(int& port) { return bindLoopback(port, true); }

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  return {};
}

ScriptedServer::ScriptedServer(std::optional<TestCertificates> tls) : tls_(tls.has_value()) {
  if (tls)
    server_ = std::make_unique<httplib::SSLServer>(tls->serverCertificate.c_str(), tls->serverKey.c_str());
  else
    server_ = std::make_unique<httplib::Server>();
  if (!server_->is_valid()) throw std::runtime_error("scripted server: invalid set-up");
  const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
    this->serve(request, response);
  };
  server_->Get(".*", serve);
  server_->Post(".*", serve);
  server_->Put(".*", serve);
  server_->Delete(".*", serve);
  server_->Patch(".*", serve);
  server_->Options(".*", serve);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("scripted server: cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // The socket listens from bind on: requests queue until the thread serves
  // them. A stop that comes before the serving loop runs is ignored by the
  // library, so the server is only handed out once that loop runs.
  const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
  while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
}

ScriptedServer::~ScriptedServer() {
  release();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string ScriptedServer::baseUrl() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void ScriptedServer::script(const std::string& method, const std::string& path, std::vector<CannedAnswer> answers) {
  std::lock_guard lock(mutex_);
  scripts_[method + " " + path] = std::move(answers);
}

void ScriptedServer::handle(const std::string& method, const std::string& path,
                            std::function<CannedAnswer(const RecordedRequest&)> handler) {
  std::lock_guard lock(mutex_);
  handlers_[method + " " + path] = std::move(handler);
}

void ScriptedServer::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

bool ScriptedServer::waitForRequests(size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kGenerousWait, [&] { return requests_.size() >= count; });
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedServer::serve(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest recorded{request.method, request.path, {}, {}, request.body};
  const auto question = request.target.find('?');
  if (question != std::string::npos) recorded.query = request.target.substr(question + 1);
  for (const auto& [name, value] : request.headers) recorded.headers.emplace(name, value);

  const std::string key = request.method + " " + request.path;
  CannedAnswer answer{404, {}, "{\"error\":\"no script\"}"};
  std::function<CannedAnswer(const RecordedRequest&)> handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(recorded);
    changed_.notify_all();
    if (auto found = handlers_.find(key); found != handlers_.end()) {
      handler = found->second;
    } else if (auto scripted = scripts_.find(key); scripted != scripts_.end() && !scripted->second.empty()) {
      answer = scripted->second.front();
      if (scripted->second.size() > 1) scripted->second.erase(scripted->second.begin());
    }
  }
  if (handler) answer = handler(recorded);
  if (answer.hold) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kGenerousWait, [&] { return released_; });
  }
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  if (answer.pieceSize == 0) {
    response.set_content(answer.body, answer.contentType);
    return;
  }
  auto body = std::make_shared<std::string>(std::move(answer.body));
  response.set_content_provider(body->size(), answer.contentType,
                                [body, size = answer.pieceSize, pause = answer.piecePause](size_t offset, size_t length,
                                                                                           httplib::DataSink& sink) {
                                  std::this_thread::sleep_for(pause);
                                  const size_t piece = std::min({size, length, body->size() - offset});
                                  return sink.write(body->data() + offset, piece);
                                });
}

RawPeer::RawPeer(Behaviour behaviour) : behaviour_(behaviour) {
  listener_ = listenOnLoopback(port_);
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("raw peer: pipe");
  thread_ = std::thread([this] { run(); });
}

RawPeer::~RawPeer() {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(wake_[1], &byte, 1);
  thread_.join();
  for (const int fd : open_) ::close(fd);
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

int RawPeer::accepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

void RawPeer::run() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++accepted_;
    }
    if (behaviour_ == Behaviour::Silent) {
      std::lock_guard lock(mutex_);
      open_.push_back(client);
      continue;
    }
    // Read what the client sent, so that the close is seen as the answer's absence.
    char buffer[4096];
    pollfd readable{client, POLLIN, 0};
    if (::poll(&readable, 1, 5000) > 0) [[maybe_unused]]
      auto got = ::read(client, buffer, sizeof buffer);
    if (behaviour_ == Behaviour::Reset) {
      linger hard{1, 0};
      ::setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    if (behaviour_ == Behaviour::PlainAnswer) {
      static constexpr char kPlainAnswer[] =
          "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      [[maybe_unused]] auto sent = ::send(client, kPlainAnswer, sizeof kPlainAnswer - 1, MSG_NOSIGNAL);
      // The client's close is waited for: a close of ours with its bytes
      // unread would reset the connection and hide the answer.
      ::shutdown(client, SHUT_WR);
      while (::poll(&readable, 1, 5000) > 0 && ::read(client, buffer, sizeof buffer) > 0) {
      }
    }
    ::close(client);
  }
}

int freePort() {
  // The kernel gives the ports of its ephemeral range to every outgoing
  // connection on the machine, and the tests beside this one connect by the
  // thousand: such a port, released until its server binds it (or binds it
  // again after a restart), may meanwhile be some client's source port. A
  // port below that range is taken only by a program that names it.
  static std::mutex lock;
  static std::mt19937 random{std::random_device{}()};
  static std::set<int> given;
  const std::lock_guard<std::mutex> guard(lock);
  static const int firstEphemeral = firstEphemeralPort();
  std::uniform_int_distribution<int> below(kFirstChosenPort, firstEphemeral - 1);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int port = below(random);
    if (given.count(port) != 0) continue;
    const int fd = tryBindLoopback(port, false);
    if (fd < 0) continue;
    ::close(fd);
    given.insert(port);
    return port;
  }
  throw std::runtime_error("test peer: no free loopback port below the ephemeral range");
}

int closedPort() {
  // The port stays bound, without a listen, for the rest of the process: a
  // connection to it is refused, no other test's listener can be given it,
  // and a client's own source port can never be it (a connection to a free
  // port from an ephemeral one of the same number connects to itself).
  int port = 0;
  bindLoopback(port, false);
  return port;
}

std::string unresolvableHost() { return std::string(64, 'a') + ".invalid"; }

}  // namespace Plix10::Services::Testing
