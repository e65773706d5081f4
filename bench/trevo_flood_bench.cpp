// A well-behaved caller of a Trevo service's local API while other local
// peers hold idle connections open and reconnect as soon as the server
// lets one go. Each case runs a bounded flood (the argument: how many idle
// connections) for a few seconds and reports the caller's request times:
// worst, p99 and median in milliseconds, and how many requests failed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "trevo/pkg/log/logger.h"
#include "trevo/pkg/server/api_server.h"

namespace {

using Clock = std::chrono::steady_clock;

class QuietSink : public Trevo::Log::Sink {
 public:
  void write(Trevo::Log::Level, std::string_view) override {}
};

// Each flood connection takes a descriptor here and one or two in the
// server: the soft limit goes up to the hard one.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Idle connections to 127.0.0.1:port that never send a byte; one that the
// server closes is opened again at once. Stops on destruction.
class IdleFlood {
 public:
  IdleFlood(int port, int count) : port_(port) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < count; ++i) open();
    thread_ = std::thread([this] { loop(); });
  }
  ~IdleFlood() {
    stop_ = true;
    thread_.join();
    ::close(epoll_);
  }
  long reconnects() const { return reconnects_; }
  long open_now() const { return open_; }

 private:
  void open() {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = socket;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket, &event);
    sockets_.insert(socket);
    ++open_;
  }
  void loop() {
    epoll_event events[256];
    while (!stop_) {
      const int ready = ::epoll_wait(epoll_, events, 256, 50);
      for (int i = 0; i < ready; ++i) {
        char byte[512];
        const int socket = events[i].data.fd;
        if (::recv(socket, byte, sizeof byte, MSG_DONTWAIT) > 0) continue;
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, socket, nullptr);
        ::close(socket);
        sockets_.erase(socket);
        --open_;
        ++reconnects_;
        open();
      }
    }
    for (int socket : sockets_) ::close(socket);
  }

  const int port_;
  int epoll_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<long> reconnects_{0};
  std::atomic<long> open_{0};
  // Touched by the constructor, then by the flood's thread alone.
  std::unordered_set<int> sockets_;
  std::thread thread_;
};

void WellBehavedCallerUnderIdleFlood(benchmark::State& state) {
  raiseDescriptorLimit();
  Trevo::Log::setSink(std::make_shared<QuietSink>());
  const int floodSize = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Trevo::Server::ApiServer server{Plix10::Services::Context()};
    server.get("/api/v1/version", [](const Trevo::Server::ApiRequest&, httplib::Response& response) {
      Trevo::Server::answerJson(response, 200, "{\"service_version\":\"1.1.1\"}\n");
    });
    const auto port = server.start("127.0.0.1", 0);
    if (!port.ok()) {
      state.SkipWithError("the server did not start");
      return;
    }
    std::vector<double> times;
    long failures = 0;
    long reconnects = 0;
    {
      IdleFlood flood(*port, floodSize);
      // The flood settles first; then the caller asks for 8 s.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const auto until = Clock::now() + std::chrono::seconds(8);
      while (Clock::now() < until) {
        httplib::Client client("127.0.0.1", *port);
        client.set_connection_timeout(30, 0);
        client.set_read_timeout(30, 0);
        const auto start = Clock::now();
        auto answer = client.Get("/api/v1/version");
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!answer || answer->status != 200) ++failures;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      reconnects = flood.reconnects();
    }
    server.stop();
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) { return times[std::min(times.size() - 1, size_t(share * times.size()))]; };
    state.counters["worst_ms"] = times.back();
    state.counters["p99_ms"] = at(0.99);
    state.counters["median_ms"] = at(0.5);
    state.counters["over_1s"] =
        static_cast<double>(std::count_if(times.begin(), times.end(), [](double t) { return t > 1000; }));
    state.counters["requests"] = static_cast<double>(times.size());
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["flood_reconnects"] = static_cast<double>(reconnects);
  }
}
BENCHMARK(WellBehavedCallerUnderIdleFlood)
    ->Arg(0)
    ->Arg(500)
    ->Arg(1100)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
