// The network relay's record path with the default log configuration: one
// and four slots carrying a local server's bytes to the register (which,
// fed in process, asks for a 255-byte packet as soon as each data record
// arrives) and the register's bytes to the server; the delay a packet
// request adds; the driver's CPU per KiB relayed; and the CPU of a started
// relay with no traffic. The relay's pass timing and its workers' 128-byte
// reads every 50 ms bound the throughput, not the driver's work.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "driver/ports/ports_test_support.h"
#include "driver/protocol5/startup/ethernet_over_driver.h"

namespace {

using Plix10::FiscalPrinter::Quen::E2U_TLV;
using Plix10::FiscalPrinter::Quen::EthernetOverDriver;
using Plix10::FiscalPrinter::Quen::OnTransportDataListener;
using Plix10::FiscalPrinter::Quen::takeE2uRecord;
using Clock = std::chrono::steady_clock;

constexpr int kSlots = 4;

std::vector<unsigned char> record(int command, const std::string& value = {}) {
  return E2U_TLV(static_cast<uint8_t>(command),
                 Plix10::Utils::CmdBuf(reinterpret_cast<const uint8_t*>(value.data()), value.size()))
      .encode();
}

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The register's side: counts what each slot delivered and, with
// `askAgain`, asks for the next packet as soon as a data record arrives.
class Register : public OnTransportDataListener {
 public:
  void onTransportDataReady(int, const std::vector<unsigned char>& data) override {
    std::vector<unsigned char> stream = data;
    E2U_TLV taken;
    std::vector<int> reask;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      while (takeE2uRecord(stream, taken)) {
        const int family = taken.command & 0xF0, slot = taken.command & 0x0F;
        if (family == 0x20 && slot < kSlots) {
          received_[slot] += taken.value.size();
          ++dataRecords_;
          lastData_ = Clock::now();
          reask.push_back(slot);
        }
        if (family == 0x10 && slot < kSlots && !taken.value.empty()) connected_[slot] = taken.value[0] == 1;
      }
      changed_.notify_all();
    }
    if (askAgain && relay)
      for (int slot : reask) relay->onDataReceived(record(0x50 + slot, "\xFF"));
  }
  template <class Done>
  bool waitUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(600)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(); });
  }
  // Read inside waitUntil's predicate too: atomics, no second lock.
  size_t received(int slot) const { return received_[slot]; }
  bool connected(int slot) const { return connected_[slot]; }
  size_t dataRecords() const { return dataRecords_; }
  Clock::time_point lastData() const { return lastData_; }

  EthernetOverDriver* relay = nullptr;
  std::atomic<bool> askAgain{true};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<size_t> received_[kSlots] = {};
  std::atomic<bool> connected_[kSlots] = {};
  std::atomic<size_t> dataRecords_{0};
  std::atomic<Clock::time_point> lastData_{};
};

// A server on 127.0.0.1 for one connection: sends `toSend` bytes, or reads
// until it has `toRead`.
class Server {
 public:
  Server(size_t toSend, size_t toRead) : toSend_(toSend), toRead_(toRead) {
    thread_ = std::thread([this] { serve(); });
  }
  ~Server() { thread_.join(); }
  int port() const { return listener_.port(); }
  size_t read() const { return read_; }

 private:
  void serve() {
    const int peer = listener_.accept();
    if (toSend_ > 0) Plix10::Ports::Testing::sendAll(peer, std::string(toSend_, 'r'));
    char chunk[4096];
    while (read_ < toRead_) {
      const ssize_t n = ::recv(peer, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      read_ += static_cast<size_t>(n);
    }
    // Keep the connection until the register has taken everything.
    char rest;
    ::recv(peer, &rest, 1, 0);
    ::close(peer);
  }

  Plix10::Ports::Testing::Listener listener_;
  const size_t toSend_;
  const size_t toRead_;
  std::atomic<size_t> read_{0};
  std::thread thread_;
};

struct StartedRelay {
  Register reg;
  EthernetOverDriver relay{&reg, 61};
  StartedRelay() {
    reg.relay = &relay;
    relay.start();
    relay.onDataReceived(record(0x40, "\x03"));
  }
  ~StartedRelay() {
    reg.relay = nullptr;
    relay.stop();
  }
  // Slot i to server i, each connected before the measure begins.
  void connectAll(const std::vector<std::unique_ptr<Server>>& servers) {
    for (size_t slot = 0; slot < servers.size(); ++slot) connect(static_cast<int>(slot), servers[slot]->port());
    reg.waitUntil([&] {
      for (size_t slot = 0; slot < servers.size(); ++slot)
        if (!reg.connected(static_cast<int>(slot))) return false;
      return true;
    });
  }
  void connect(int slot, int port) {
    relay.onDataReceived(
        record(0x60 + slot, std::string{static_cast<char>(port & 0xFF), static_cast<char>(port >> 8)}));
    relay.onDataReceived(record(0x70 + slot, "127.0.0.1"));
  }
};

void reportCpu(benchmark::State& state, double cpuSeconds, size_t bytes) {
  state.counters["driver_cpu_us_per_KiB"] = cpuSeconds * 1e6 / (static_cast<double>(bytes) / 1024.0);
}

void BM_ServerToRegister(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  const int slots = static_cast<int>(state.range(0));
  const size_t perSlot = static_cast<size_t>(state.range(1));
  for (auto _ : state) {
    std::vector<std::unique_ptr<Server>> servers;
    for (int slot = 0; slot < slots; ++slot) servers.push_back(std::make_unique<Server>(perSlot, 0));
    StartedRelay started;
    started.connectAll(servers);
    const double cpuBefore = processCpuSeconds();
    const auto begin = Clock::now();
    for (int slot = 0; slot < slots; ++slot) started.relay.onDataReceived(record(0x50 + slot, "\xFF"));
    started.reg.waitUntil([&] {
      for (int slot = 0; slot < slots; ++slot)
        if (started.reg.received(slot) < perSlot) return false;
      return true;
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(seconds);
    reportCpu(state, processCpuSeconds() - cpuBefore, perSlot * static_cast<size_t>(slots));
    started.reg.askAgain = false;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(perSlot) * slots);
}
BENCHMARK(BM_ServerToRegister)
    ->Args({1, 16 * 1024})
    ->Args({4, 16 * 1024})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_RegisterToServer(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  const int slots = static_cast<int>(state.range(0));
  const size_t perSlot = static_cast<size_t>(state.range(1));
  for (auto _ : state) {
    std::vector<std::unique_ptr<Server>> servers;
    for (int slot = 0; slot < slots; ++slot) servers.push_back(std::make_unique<Server>(0, perSlot));
    StartedRelay started;
    started.connectAll(servers);
    const double cpuBefore = processCpuSeconds();
    const auto begin = Clock::now();
    const std::string packet(255, 'w');
    for (size_t sent = 0; sent < perSlot; sent += packet.size())
      for (int slot = 0; slot < slots; ++slot)
        started.relay.onDataReceived(record(0x90 + slot, packet.substr(0, std::min(packet.size(), perSlot - sent))));
    for (const auto& server : servers)
      while (server->read() < perSlot) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    reportCpu(state, processCpuSeconds() - cpuBefore, perSlot * static_cast<size_t>(slots));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(perSlot) * slots);
}
BENCHMARK(BM_RegisterToServer)
    ->Args({1, 1024 * 1024})
    ->Args({4, 1024 * 1024})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// From the register's packet request to the data record, with data waiting
// in the worker: the relay's pass, not the driver's work, sets it.
void BM_PacketRequestDelay(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  Server server(64 * 1024, 0);
  StartedRelay started;
  started.reg.askAgain = false;
  started.connect(0, server.port());
  started.reg.waitUntil([&] { return started.reg.connected(0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the worker read ahead
  for (auto _ : state) {
    // A register answers over its link a few milliseconds later, not at
    // once: ask at a realistic moment, not in the same pass by luck.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const size_t before = started.reg.dataRecords();
    const auto begin = Clock::now();
    started.relay.onDataReceived(record(0x50, "\x10"));
    started.reg.waitUntil([&] { return started.reg.dataRecords() > before; });
    state.SetIterationTime(std::chrono::duration<double>(started.reg.lastData() - begin).count());
  }
}
BENCHMARK(BM_PacketRequestDelay)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_IdleStartedRelay(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  for (auto _ : state) {
    StartedRelay started;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double cpuBefore = processCpuSeconds();
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    state.counters["cpu_percent_of_one_core"] = 100.0 * (processCpuSeconds() - cpuBefore) / wall;
  }
}
BENCHMARK(BM_IdleStartedRelay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
