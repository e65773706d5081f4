// Round trips of 64 bytes through the TCP port to an in-process loopback
// echo peer: median and 99th percentile in microseconds.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "driver/logging/logger.h"
#include "driver/ports/posix_tcp_port.h"

namespace {

// With 10000 samples, about a hundred lie beyond the 99th percentile, so that figure does not hang
// on one or two slow trips.
constexpr int kRoundTrips = 10000;
constexpr int kFrame = 64;

void BM_TcpPortRoundTrip(benchmark::State& state) {
  Plix10::Logger::instance().setLineObserver({});  // no test hook in the measured path
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which lets the system choose a free one; getsockname below reads the
  // chosen number back for the client.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::listen(listener, 1);
  socklen_t length = sizeof(address);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  // The peer serves a single connection on its own thread. TCP keeps no message borders, so it
  // sends back whatever each recv delivers instead of waiting for a full frame.
  std::thread echo([listener] {
    const int peer = ::accept(listener, nullptr, nullptr);
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(peer, chunk, sizeof(chunk), 0);
      // Zero means the client closed the connection and a negative value is an error; either ends
      // the thread.
      if (n <= 0) break;
      ::send(peer, chunk, static_cast<size_t>(n), MSG_NOSIGNAL);
    }
    ::close(peer);
  });

  Plix10::Ports::PosixTcpPort port("TCP");
  port.setLog(false);  // traffic dumps would measure the logger instead
  port.setHost(L"127.0.0.1");
  port.setPort(ntohs(address.sin_port));
  port.open();
  port.setWaitTimeouts(5000, 100, 0);

  unsigned char frame[kFrame];
  unsigned char answer[kFrame];
  for (int i = 0; i < kFrame; ++i) frame[i] = static_cast<unsigned char>(i);
  std::vector<double> micros;
  // Space is taken up front so that the vector does not reallocate between round trips.
  micros.reserve(kRoundTrips);
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < kRoundTrips; ++i) {
      const auto start = std::chrono::steady_clock::now();
      port.write(frame, kFrame);
      const int got = port.read(answer, kFrame);
      const auto end = std::chrono::steady_clock::now();
      if (got != kFrame) state.SkipWithError("short echo");
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  // For 10000 sorted samples this is index 5000, the upper of the two middle ones; the next line
  // takes index 9900, which leaves 99 samples after it.
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["round_trips"] = static_cast<double>(micros.size());

  // The order matters: closing the port makes the peer's recv return, so the thread can end.
  // Joining first would wait forever. The listener is closed last, once the thread is done.
  port.close();
  echo.join();
  ::close(listener);
}
// One iteration is enough because the body makes all the round trips itself.
BENCHMARK(BM_TcpPortRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
