// The protocol-5 link: frame encoding and decoding of 256-byte packets
// (MB/s of packet bytes), and application-packet round trips on the fiscal
// channel to the simulated register, in process and over loopback TCP
// (median and 99th percentile in microseconds). The line itself is the
// yardstick: at 115200 baud one byte takes about 87 us on the wire.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "driver/frame/settings.h"
#include "driver/logging/logger.h"
#include "driver/ports/abstract_port.h"
#include "driver/ports/tcp_port.h"
#include "driver/protocol5/link/quen50_channel_transports.h"
#include "driver/protocol5/link/quen50_low_transport.h"
#include "driver/protocol5/link/quen50_simple_transports.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/sim_port.h"
#include "tools/p5sim/tcp_server.h"

namespace {

using Plix10::FiscalPrinter::Quen::Quen50FiscalTransport;
using Plix10::FiscalPrinter::Quen::Quen50LowTransport;
using Plix10::FiscalPrinter::Quen::Quen50TrAppTransport;
using Bytes = std::vector<unsigned char>;

constexpr size_t kPacket = 256;
constexpr int kRoundTrips = 2000;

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
    int n = 0;
    while (n < size) {
      buffer[n++] = frame_[at_];
      at_ = (at_ + 1) % frame_.size();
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
  Plix10::Logger::instance().setLineObserver({});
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
  Plix10::Logger::instance().setLineObserver({});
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

// One fiscal command of 256 bytes echoed by the register, timed end to end.
void roundTrips(benchmark::State& state, Quen50LowTransport& link, P5Sim::Register& reg) {
  reg.setHandler(0xC3, [](const P5Sim::Bytes& command) { return P5Sim::Answer{0x3030, command}; });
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
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["round_trips"] = static_cast<double>(micros.size());
}

void BM_AppRoundTripInProcess(benchmark::State& state) {
  Plix10::Logger::instance().setLineObserver({});
  P5Sim::Register reg;
  Quen50LowTransport link;
  auto* port = new P5Sim::SimPort(reg, true);
  link.setPort(port);
  port->open();
  roundTrips(state, link, reg);
}
BENCHMARK(BM_AppRoundTripInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AppRoundTripLoopbackTcp(benchmark::State& state) {
  Plix10::Logger::instance().setLineObserver({});
  P5Sim::Register reg;
  P5Sim::TcpServer server(reg);
  const int serverPort = server.start(0);
  if (serverPort < 0) {
    state.SkipWithError("no listener");
    return;
  }
  Quen50LowTransport link;
  std::unique_ptr<Plix10::Ports::TcpPort> port(Plix10::Ports::TcpPort::create(true, Plix10::Ports::TcpPort::TAG));
  port->setHost(L"127.0.0.1");
  port->setPort(serverPort);
  port->setLog(false);  // traffic dumps would measure the logger instead
  port->open();
  link.setPort(port.release());
  roundTrips(state, link, reg);
  link.close();
  server.stop();
}
BENCHMARK(BM_AppRoundTripLoopbackTcp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
