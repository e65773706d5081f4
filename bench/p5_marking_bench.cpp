// Marking-code checks. Without the wire: the automatic type detection and
// the check's tag list for a 90-character GS1 code (ns per code). With the
// wire: a waited check of the driver-side engine, begin to ready (median
// and 99th percentile in microseconds), against the simulated register in
// process and over loopback TCP, with the marking server on loopback; beside
// it the bare loopback round trips the check contains: one marking-server
// exchange and, over TCP, the register's five exchanges (U0, B1, U0, B5,
// B6), each a raw ping-pong of recorded bytes between two plain sockets.
// above_raw_us is the driver's and the simulator's share of the median;
// per_exchange_us divides it by the check's six exchanges.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bench/register_exchange_recording.h"
#include "driver/capi/libplix10.h"
#include "driver/params/property.h"
#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/protocol5/marking/driver_marking_impl.h"
#include "driver/protocol5/marking/marking_check_tags.h"
#include "driver/protocol5/marking/marking_code_type.h"
#include "driver/protocol5/marking/marking_server_exchange.h"
#include "tools/p5sim/framed_server.h"

namespace {

using Plix10::FiscalPrinter::Quen::DriverMarkingImpl;
using Plix10::FiscalPrinter::Quen::MarkingExchangeSettings;
using Plix10::FiscalPrinter::Quen::Quen50FiscalPrinter;
using Plix10::FiscalPrinter::Quen::LinkTest::ModelDevice;
using Plix10::FiscalPrinter::Quen::LinkTest::Wire;
using Plix10::Utils::CmdBuf;

constexpr int kChecks = 300;
constexpr int kRegisterModel = 57;
constexpr int kExchangesPerCheck = 6;
const std::wstring kFnSerial = L"9999078900012345";

// 01 + GTIN, 21 + 18-character serial, 91 + key, 92 + 44-character check.
std::string code90() {
  const std::string gs = "\x1D";
  return "0104601234567893"
         "21"
         "5Abcdefghijklmnopq" +
         gs + "91FFD0" + gs + "92" + "dGhpcyBpcyBhIHRlc3QgY29kZSBvZiAzMiBieXRlcyE=";
}

void BM_DetectTypeAndBuildTags(benchmark::State& state) {
  const std::string text = code90();
  const CmdBuf code(std::vector<uint8_t>(text.begin(), text.end()));
  Plix10::Utils::Properties in;
  in.append(std::make_unique<Plix10::Utils::DoubleProperty>(LIBPLIX_PARAM_QUANTITY, 1.5));
  in.append(std::make_unique<Plix10::Utils::IntegerProperty>(LIBPLIX_PARAM_MEASUREMENT_UNIT, 0));
  in.append(std::make_unique<Plix10::Utils::StringProperty>(LIBPLIX_PARAM_MARKING_FRACTIONAL_QUANTITY, L"1/2"));
  for (auto _ : state) {
    const auto type = Plix10::FiscalPrinter::Quen::engineMarkingCodeType(256, code);
    Plix10::FiscalPrinter::Quen::MarkingCode record;
    const auto tags = Plix10::FiscalPrinter::Quen::buildMarkingCheckTags(in, 1, 0, record);
    benchmark::DoNotOptimize(type);
    benchmark::DoNotOptimize(Plix10::Utils::TLV::fromTLVs(tags));
  }
  state.counters["code_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_DetectTypeAndBuildTags);

struct CheckRig {
  ModelDevice register_;
  P5Sim::FramedServer server;
  std::unique_ptr<DriverMarkingImpl> engine;

  void start(Wire wire) {
    register_.layer.answer(P5Sim::kFiscalChannel, "U0", {});
    register_.start(wire, kRegisterModel);
    engine = std::make_unique<DriverMarkingImpl>(*register_.device, L"127.0.0.1", server.start(), kFnSerial,
                                                 MarkingExchangeSettings());
  }
  ~CheckRig() { engine.reset(); }
};

std::vector<double> waitedChecks(benchmark::State& state, CheckRig& rig) {
  std::vector<double> micros;
  const CmdBuf code = CmdBuf::fromString(code90());
  const std::vector<Plix10::Utils::TLV> tags{Plix10::Utils::TLV(2003, CmdBuf(std::vector<uint8_t>{1}))};
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < kChecks; ++i) {
      uint32_t result = 0, offlineError = 0, error = 0, onlineResult = 0, accepted = 0;
      bool ready = false, sent = false;
      std::vector<Plix10::Utils::TLV> answer;
      const auto start = std::chrono::steady_clock::now();
      rig.engine->beginValidation(4, code, true, false, 23, 30, tags, result, offlineError, 20000, false);
      rig.engine->getValidationStatus(ready, sent, error, onlineResult, answer);
      const auto end = std::chrono::steady_clock::now();
      if (!ready) {
        state.SkipWithError("check not ready");
        return micros;
      }
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      rig.engine->accept(accepted);
      if (i % 64 == 0) {
        rig.register_.reg.clearReceived();
        rig.register_.layer.clearCommands();
        rig.register_.model.with([](P5Sim::RegisterState& s) {
          s.fiscalStorage.calls.clear();
          s.fiscalStorage.marking.serverAnswers.clear();
        });
      }
    }
  }
  state.counters["checks"] = static_cast<double>(micros.size());
  return micros;
}

// The marking-server exchange of a check: the framed request of the
// storage's default request and the server's default answer.
BenchSupport::Exchange serverExchange() {
  const P5Sim::FnMarking storage;
  const CmdBuf packet = Plix10::FiscalPrinter::Quen::formPacket(kFnSerial, CmdBuf(storage.request));
  BenchSupport::Exchange exchange{packet.buffer(), P5Sim::FramedServer::header(3)};
  exchange.answer.insert(exchange.answer.end(), {0x01, 0x02, 0x03});
  return exchange;
}

// The bytes of one storage check ("4" B1) over TCP, as the link sends them.
BenchSupport::Exchange recordStorageExchange() {
  const std::string text = code90();
  CmdBuf check(std::vector<uint8_t>{4, static_cast<uint8_t>(text.size())});
  check.append(CmdBuf::fromString(text));
  check.append(CmdBuf(std::vector<uint8_t>{23, 30}));
  return BenchSupport::recordRegisterExchange(
      kRegisterModel, [&](Quen50FiscalPrinter& device) { (void)device.runFNCommand(0xB1, check, 1000); });
}

void putShares(benchmark::State& state, double rawTotal) {
  state.counters["raw_total_us"] = rawTotal;
  state.counters["above_raw_us"] = state.counters["median_us"] - rawTotal;
  state.counters["per_exchange_us"] = state.counters["above_raw_us"] / kExchangesPerCheck;
}

void BM_WaitedCheckInProcess(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  std::vector<double> rawServer = BenchSupport::rawPingPong(serverExchange(), kChecks);
  CheckRig rig;
  rig.start(Wire::InProcess);
  std::vector<double> micros = waitedChecks(state, rig);
  if (micros.empty() || rawServer.empty()) return;
  BenchSupport::putPercentiles(state, micros);
  BenchSupport::putPercentiles(state, rawServer, "raw_server_");
  putShares(state, state.counters["raw_server_median_us"]);
}
BENCHMARK(BM_WaitedCheckInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WaitedCheckLoopbackTcp(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  const BenchSupport::Exchange storage = recordStorageExchange();
  if (storage.request.empty() || storage.answer.empty()) {
    state.SkipWithError("no storage exchange recorded");
    return;
  }
  std::vector<double> rawServer = BenchSupport::rawPingPong(serverExchange(), kChecks);
  std::vector<double> rawRegister = BenchSupport::rawPingPong(storage, kChecks);
  CheckRig rig;
  rig.start(Wire::Tcp);
  std::vector<double> micros = waitedChecks(state, rig);
  if (micros.empty() || rawServer.empty() || rawRegister.empty()) return;
  BenchSupport::putPercentiles(state, micros);
  BenchSupport::putPercentiles(state, rawServer, "raw_server_");
  BenchSupport::putPercentiles(state, rawRegister, "raw_register_");
  putShares(state, state.counters["raw_server_median_us"] + 5 * state.counters["raw_register_median_us"]);
}
BENCHMARK(BM_WaitedCheckLoopbackTcp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
