// What the benchmarks over the link share: the default log configuration,
// percentile counters, and the yardstick of a TCP round trip, a raw
// ping-pong of one exchange's recorded bytes between two plain sockets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "driver/logging/logger.h"
#include "driver/ports/forwarding_port.h"
#include "driver/ports/tcp_port.h"

namespace BenchSupport {

using Bytes = std::vector<unsigned char>;

// The default log configuration in a folder of the bench's own, read once.
inline void useDefaultLog() {
  static const bool done = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "plix_bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("VKD10_HOME", folder.string().c_str(), 1);
    setenv("VKD10_LOG_CONFIG_FILE", (folder / "bench.properties").string().c_str(), 1);
    std::ofstream(folder / "bench.properties", std::ios::trunc) << Plix10::defaultConfig();
    Plix10::Logger::instance().reconfigure();
    return true;
  }();
  (void)done;
  Plix10::Logger::instance().setLineObserver({});
}

inline void putPercentiles(benchmark::State& state, std::vector<double>& micros, const char* prefix = "") {
  std::sort(micros.begin(), micros.end());
  const std::string p(prefix);
  state.counters[p + "median_us"] = micros[micros.size() / 2];
  if (p.empty()) state.counters["p90_us"] = micros[micros.size() * 90 / 100];
  state.counters[p + "p99_us"] = micros[micros.size() * 99 / 100];
}

// Records what passes through a port, so that the raw ping-pong can send the
// very bytes of one round trip.
class RecordingPort : public Plix10::Ports::ForwardingPort {
 public:
  using ForwardingPort::ForwardingPort;
  int write(const unsigned char* data, int size) override {
    const int result = ForwardingPort::write(data, size);
    if (recording && result > 0) written.insert(written.end(), data, data + result);
    return result;
  }
  int read(unsigned char* buffer, int size) override {
    const int result = ForwardingPort::read(buffer, size);
    if (recording && result > 0) taken.insert(taken.end(), buffer, buffer + result);
    return result;
  }

  std::atomic<bool> recording{true};
  Bytes written;
  Bytes taken;
};

inline std::unique_ptr<Plix10::Ports::TcpPort> tcpPortTo(int serverPort) {
  std::unique_ptr<Plix10::Ports::TcpPort> port(Plix10::Ports::TcpPort::create(true, Plix10::Ports::TcpPort::TAG));
  port->setHost(L"127.0.0.1");
  port->setPort(serverPort);
  return port;
}

// The bytes of one round trip: what the driver wrote, what it read.
struct Exchange {
  Bytes request;
  Bytes answer;
};

inline bool sendAll(int socket, const Bytes& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

inline bool receiveAll(int socket, size_t count) {
  unsigned char buffer[4096];
  while (count > 0) {
    const ssize_t n = ::recv(socket, buffer, std::min(count, sizeof(buffer)), 0);
    if (n <= 0) return false;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Two plain loopback sockets trade the exchange's bytes: the floor that any
// TCP round trip of these bytes stands on. Microseconds per round trip.
inline std::vector<double> rawPingPong(const Exchange& exchange, int rounds) {
  std::vector<double> micros;
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    return micros;
  }
  std::thread peer([&] {
    const int server = ::accept(listener, nullptr, nullptr);
    const int on = 1;
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    while (receiveAll(server, exchange.request.size()) && sendAll(server, exchange.answer)) {
    }
    ::close(server);
  });
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    micros.reserve(static_cast<size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
      const auto start = std::chrono::steady_clock::now();
      if (!sendAll(client, exchange.request) || !receiveAll(client, exchange.answer.size())) break;
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
  }
  ::close(client);
  peer.join();
  ::close(listener);
  return micros;
}

}  // namespace BenchSupport
