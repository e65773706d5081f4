// The test peers (test_broker.h); kept in a *_test file so that they stay
// out of the library.
#include "nox/noxa/client/mqtt/test_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "services/testkit/scripted_server.h"
#include "services/testkit/test_folder.h"

extern char** environ;

namespace Nox::Mqtt::Testing {

namespace {

constexpr auto kGenerousDeadline = std::chrono::seconds(20);

int boundListener(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot bind a loopback port");
  port = ntohs(address.sin_port);
  return fd;
}

bool readExactly(int fd, std::string& into, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kGenerousDeadline;
  while (into.size() < count) {
    pollfd poller{fd, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline || ::poll(&poller, 1, 200) < 0) return false;
    if (!(poller.revents & POLLIN)) continue;
    char buffer[512];
    const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, count - into.size()), 0);
    if (got <= 0) return false;
    into.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

}  // namespace

bool portAccepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

int freeLoopbackPort() { return Plix10::Services::Testing::freePort(); }

TestBroker::TestBroker(const std::filesystem::path& folder, std::function<int()> choosePort)
    : folder_(folder), certificates_(Plix10::Services::Testing::makeTestCertificates(folder)) {
  // A port found free is released before the broker binds it, so a test
  // program running beside this one may take it first; the broker then
  // stops with "Address already in use" while the port still accepts, and
  // this test's clients would meet the other program's broker. Only the
  // broker's own word that it runs counts, and a lost port means new ports.
  const auto deadline = std::chrono::steady_clock::now() + kGenerousDeadline;
  for (;;) {
    plainPort_ = choosePort();
    tlsPort_ = choosePort();
    if (plainPort_ != tlsPort_ && start()) return;
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the broker did not start: " + log());
  }
}

bool TestBroker::start() {
  const auto config = folder_ / "mosquitto.conf";
  std::ofstream(config) << "per_listener_settings false\n"
                        << "allow_anonymous true\n"
                        << "persistence false\n"
                        << "log_dest stderr\n"
                        << "log_type all\n"
                        << "connection_messages true\n"
                        << "listener " << plainPort_ << " 127.0.0.1\n"
                        << "listener " << tlsPort_ << " 127.0.0.1\n"
                        << "cafile " << certificates_.caCertificate.string() << "\n"
                        << "certfile " << certificates_.serverCertificate.string() << "\n"
                        << "keyfile " << certificates_.serverKey.string() << "\n";
  std::vector<std::string> arguments{"/usr/sbin/mosquitto", "-c", config.string()};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The log goes to standard error (unbuffered), redirected by us: a broker started
  // as root drops to its own user and could not open a file of ours.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string logPath = (folder_ / "broker.log").string();
  posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start the broker");
  // The broker says it runs once every listener is bound.
  const auto deadline = std::chrono::steady_clock::now() + kGenerousDeadline;
  while (log().find(" running") == std::string::npos) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the broker did not start: " + log());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TestBroker::~TestBroker() {
  if (pid_ > 0) {
    // A frozen broker would keep the terminate signal pending for good.
    ::kill(pid_, SIGCONT);
    // A broker stopped right after it logged that it runs can lose the
    // terminate signal (a slow run waited on it for good): the signal is
    // sent again until the broker ends, and a kill follows the deadline.
    const auto deadline = std::chrono::steady_clock::now() + kGenerousDeadline;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, std::chrono::steady_clock::now() < deadline ? SIGTERM : SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

void TestBroker::freeze() { ::kill(pid_, SIGSTOP); }

void TestBroker::thaw() { ::kill(pid_, SIGCONT); }

std::string TestBroker::log() const { return Plix10::Services::Testing::readFileText(folder_ / "broker.log"); }

bool TestBroker::waitForLog(const std::string& text) const {
  const auto deadline = std::chrono::steady_clock::now() + kGenerousDeadline;
  while (log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

SilentListener::SilentListener() {
  listener_ = boundListener(port_);
  ::listen(listener_, 4);
}

SilentListener::~SilentListener() { ::close(listener_); }

bool SilentListener::waitForConnect(ConnectPacket& packet) {
  pollfd poller{listener_, POLLIN, 0};
  if (::poll(&poller, 1, static_cast<int>(std::chrono::milliseconds(kGenerousDeadline).count())) <= 0) return false;
  const int fd = ::accept(listener_, nullptr, nullptr);
  if (fd < 0) return false;
  std::string bytes;
  bool ok = readExactly(fd, bytes, 2);
  size_t length = 0;
  // The remaining length: seven bits a byte, the high bit says more follow.
  for (int shift = 0; ok; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes.back());
    length |= static_cast<size_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) break;
    ok = readExactly(fd, bytes, bytes.size() + 1);
  }
  std::string body;
  ok = ok && static_cast<unsigned char>(bytes[0]) == 0x10 && readExactly(fd, body, length);
  // The socket stays open and unanswered until the client gives up.
  std::thread([fd] {
    char sink[256];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    ::close(fd);
  }).detach();
  if (!ok) return false;
  size_t at = 0;
  auto text = [&]() {
    const size_t size = (static_cast<unsigned char>(body[at]) << 8) | static_cast<unsigned char>(body[at + 1]);
    std::string value = body.substr(at + 2, size);
    at += 2 + size;
    return value;
  };
  packet.protocolName = text();
  packet.protocolLevel = static_cast<unsigned char>(body[at++]);
  packet.flags = static_cast<unsigned char>(body[at++]);
  packet.keepAlive = (static_cast<unsigned char>(body[at]) << 8) | static_cast<unsigned char>(body[at + 1]);
  at += 2;
  packet.clientId = text();
  if (packet.willFlag()) {
    packet.willTopic = text();
    packet.willPayload = text();
  }
  if (packet.flags & 0x80) packet.userName = text();
  if (packet.flags & 0x40) packet.password = text();
  return true;
}

}  // namespace Nox::Mqtt::Testing
