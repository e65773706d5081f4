// The protocol-5 link: frame encoding and decoding of 256-byte packets
// (MB/s of packet bytes), and application-packet round trips on the fiscal
// channel to the simulated register, in process and over loopback TCP
// (median and 99th percentile in microseconds). The line itself is the
// yardstick: at 115200 baud one byte takes about 87 us on the wire; over TCP
// the yardstick is a raw ping-pong of the same frame bytes between two plain
// sockets, measured in the same run. Every benchmark runs with the default
// log configuration, as a fresh installation has it.
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "driver/frame/settings.h"
#include "driver/ports/abstract_port.h"
#include "driver/protocol5/link/quen50_channel_transports.h"
#include "driver/protocol5/link/quen50_low_transport.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/sim_port.h"
#include "tools/p5sim/tcp_server.h"

namespace {

using BenchSupport::Bytes;
using BenchSupport::Exchange;
using BenchSupport::putPercentiles;
using BenchSupport::rawPingPong;
using BenchSupport::RecordingPort;
using BenchSupport::tcpPortTo;
using BenchSupport::useDefaultLog;
using Plix10::FiscalPrinter::Quen::Quen50FiscalTransport;
using Plix10::FiscalPrinter::Quen::Quen50LowTransport;
using Plix10::FiscalPrinter::Quen::Quen50TrAppTransport;

constexpr size_t kPacket = 256;
constexpr int kRoundTrips = 2000;
constexpr int kIdleQueries = 150;
constexpr int kLongestIdlePauseMs = 70;  // beyond the receive thread's period and window

Bytes packet() {
  Bytes data(kPacket);
  // Every byte value, start and escape bytes included, so stuffing works.
  for (size_t i = 0; i < kPacket; ++i) data[i] = static_cast<unsigned char>(i);
  return data;
}

// Serves the same frame bytes again and again, as a port that never waits.
class ReplayPort : public Plix10::Ports::AbstractPort {
 public:
  explicit ReplayPort(Bytes frame) : AbstractPort(LIBPLIX_PORT_TCPIP), frame_(std::move(frame)) {}
  int subtype() const override { return 0; }
  void open() override {}
  void close() override {}
  bool isOpened() const override { return true; }
  int write(const unsigned char*, int size) override { return size; }
  int read(unsigned char* buffer, int size) override {
    // Copies whole runs, so that the port costs little beside the decoding.
    int n = 0;
    while (n < size) {
      const size_t run = std::min(frame_.size() - at_, static_cast<size_t>(size - n));
      std::copy_n(frame_.begin() + static_cast<std::ptrdiff_t>(at_), run, buffer + n);
      n += static_cast<int>(run);
      at_ = (at_ + run) % frame_.size();
    }
    return n;
  }
  void purge(bool) override {}
  bool isWithIntegrityControl() const override { return true; }
  void applyWaitTimeouts() override {}

 private:
  Bytes frame_;
  size_t at_ = 0;
};

void BM_FrameEncode256(benchmark::State& state) {
  useDefaultLog();
  Quen50LowTransport link;
  const Bytes data = packet();
  Bytes frame;
  for (auto _ : state) {
    link.pack(0xC3, data, frame, -1);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPacket));
}
BENCHMARK(BM_FrameEncode256);

void BM_FrameDecode256(benchmark::State& state) {
  useDefaultLog();
  const Bytes frame = P5Sim::Register::encodeFrame(0x18, 0xC3, 1, 0x40, packet());
  Quen50LowTransport link;
  link.setPort(new ReplayPort(frame));
  for (auto _ : state) {
    Bytes decoded = link.read(1000);
    benchmark::DoNotOptimize(decoded.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPacket));
}
BENCHMARK(BM_FrameDecode256);

void echoCommand(P5Sim::Register& reg) {
  reg.setHandler(0xC3, [](const P5Sim::Bytes& command) { return P5Sim::Answer{0x3030, command}; });
}

// The simulated register that echoes the command, on a loopback TCP port.
struct TcpRegister {
  TcpRegister() {
    echoCommand(reg);
    port = server.start(0);
  }
  // The link's port: the register's own TCP port, connected.
  void attach(Quen50LowTransport& link) {
    std::unique_ptr<Plix10::Ports::TcpPort> tcp = tcpPortTo(port);
    tcp->open();
    link.setPort(tcp.release());
  }

  P5Sim::Register reg;
  P5Sim::TcpServer server{reg};
  int port = -1;
};

Exchange recordExchange(int serverPort) {
  Quen50LowTransport link;
  auto* recorder = new RecordingPort(tcpPortTo(serverPort).release());
  link.setPort(recorder);
  recorder->open();
  link.activate();
  Quen50TrAppTransport trApp(&link);
  Plix10::FiscalPrinter::Settings settings;
  Quen50FiscalTransport fiscal(&link, &trApp, settings, true, 1024);
  (void)fiscal.query(packet(), 5000, 0);
  link.deactivate(false);
  link.close();
  return {recorder->written, recorder->taken};
}

// One fiscal command of 256 bytes echoed by the register, timed end to end.
std::vector<double> roundTrips(benchmark::State& state, Quen50LowTransport& link, P5Sim::Register& reg) {
  echoCommand(reg);
  link.activate();
  Quen50TrAppTransport trApp(&link);
  Plix10::FiscalPrinter::Settings settings;
  Quen50FiscalTransport fiscal(&link, &trApp, settings, true, 1024);
  const Bytes command = packet();
  std::vector<double> micros;
  micros.reserve(kRoundTrips);
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < kRoundTrips; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const Bytes answer = fiscal.query(command, 5000, 0);
      const auto end = std::chrono::steady_clock::now();
      if (answer.size() != kPacket + 2) state.SkipWithError("short answer");
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      if (i % 256 == 0) reg.clearReceived();  // the register keeps what it heard
    }
  }
  link.deactivate(false);
  state.counters["round_trips"] = static_cast<double>(micros.size());
  return micros;
}

void BM_AppRoundTripInProcess(benchmark::State& state) {
  useDefaultLog();
  P5Sim::Register reg;
  Quen50LowTransport link;
  auto* port = new P5Sim::SimPort(reg, true);
  link.setPort(port);
  port->open();
  std::vector<double> micros = roundTrips(state, link, reg);
  putPercentiles(state, micros);
}
BENCHMARK(BM_AppRoundTripInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

// The driver's round trip beside a raw ping-pong of the same bytes, both in
// this run; above_raw_us is the driver's share of the median.
void BM_AppRoundTripLoopbackTcp(benchmark::State& state) {
  useDefaultLog();
  TcpRegister tcp;
  if (tcp.port < 0) {
    state.SkipWithError("no listener");
    return;
  }
  const Exchange exchange = recordExchange(tcp.port);
  std::vector<double> raw = rawPingPong(exchange, kRoundTrips);
  if (raw.empty() || exchange.request.empty() || exchange.answer.empty()) {
    state.SkipWithError("no raw ping-pong");
    return;
  }
  Quen50LowTransport link;
  tcp.attach(link);
  std::vector<double> micros = roundTrips(state, link, tcp.reg);
  link.close();
  putPercentiles(state, micros);
  putPercentiles(state, raw, "raw_");
  state.counters["above_raw_us"] = state.counters["median_us"] - state.counters["raw_median_us"];
  state.counters["request_bytes"] = static_cast<double>(exchange.request.size());
  state.counters["answer_bytes"] = static_cast<double>(exchange.answer.size());
}
BENCHMARK(BM_AppRoundTripLoopbackTcp)->Iterations(1)->Unit(benchmark::kMillisecond);

// Queries after idle pauses of random length, as a cashier's: the receive
// thread is somewhere in its period or its look at the idle port when the
// query comes.
void BM_QueryAfterIdlePauseTcp(benchmark::State& state) {
  useDefaultLog();
  TcpRegister tcp;
  if (tcp.port < 0) {
    state.SkipWithError("no listener");
    return;
  }
  Quen50LowTransport link;
  tcp.attach(link);
  link.activate();
  Quen50TrAppTransport trApp(&link);
  Plix10::FiscalPrinter::Settings settings;
  Quen50FiscalTransport fiscal(&link, &trApp, settings, true, 1024);
  const Bytes command = packet();
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pauseUs(0, kLongestIdlePauseMs * 1000);
  std::vector<double> micros;
  for (auto _ : state) {
    for (int i = 0; i < kIdleQueries; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
      const auto start = std::chrono::steady_clock::now();
      const Bytes answer = fiscal.query(command, 5000, 0);
      const auto end = std::chrono::steady_clock::now();
      if (answer.size() != kPacket + 2) state.SkipWithError("short answer");
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      tcp.reg.clearReceived();
    }
  }
  link.deactivate(false);
  link.close();
  putPercentiles(state, micros);
  state.counters["queries"] = static_cast<double>(micros.size());
}
BENCHMARK(BM_QueryAfterIdlePauseTcp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
