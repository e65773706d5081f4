// The protocol-5 command exchange without the wire: building a 10-field
// command with escapes and splitting it back into fields (ns per command),
// and a register's refusal turned into a thrown and caught driver error.
// With the wire: the status word ("01") asked of the simulated register's
// model, in process and over loopback TCP (median and 99th percentile in
// microseconds); over TCP beside a raw ping-pong of the same bytes between
// two plain sockets in the same run. The default log configuration holds.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "bench/register_exchange_recording.h"
#include "driver/protocol5/link/device_errors.h"
#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/protocol5/link/quen50_command_codec.h"
#include "driver/utils/exception.h"

namespace {

using Plix10::FiscalPrinter::Quen::Fields;
using Plix10::FiscalPrinter::Quen::Quen50FiscalPrinter;
using Plix10::FiscalPrinter::Quen::LinkTest::ModelDevice;
using Plix10::FiscalPrinter::Quen::LinkTest::Wire;
using Plix10::Utils::CmdBuf;

constexpr int kStatusQueries = 2000;
constexpr int kRegisterModel = 57;

// Ten fields of typical sizes (numbers, a name, a tag value) with ';' and
// '~' inside some of them.
Fields tenFields() {
  const char* texts[] = {"1", "2500.00", "Молоко; 3.2%", "1008", "buyer~mail@example.org",
                         "0", "12",      "a;b;c",        "",     "Комментарий к чеку"};
  Fields fields;
  for (const char* t : texts) fields.push_back(CmdBuf::fromString(std::string(t)));
  return fields;
}

void BM_BuildAndParseTenFieldCommand(benchmark::State& state) {
  const Fields fields = tenFields();
  for (auto _ : state) {
    CmdBuf command = Plix10::FiscalPrinter::Quen::encodeCommand('b', 'S', fields);
    // As the exchange splits an answer: the data after the two leading bytes.
    Fields parsed = Plix10::FiscalPrinter::Quen::parseBuff(command.constData() + 2, command.size() - 2);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_BuildAndParseTenFieldCommand);

void BM_TranslateDeviceCode(benchmark::State& state) {
  const int code = static_cast<int>(state.range(0));
  for (auto _ : state) {
    try {
      Plix10::FiscalPrinter::Quen::convertAndThrowError_50(code);
    } catch (const Plix10::Utils::Exception& e) {
      benchmark::DoNotOptimize(e.code());
    }
  }
}
// A table row, a row with its own description, a formatted range, unknown.
BENCHMARK(BM_TranslateDeviceCode)->Arg(0x3131)->Arg(0x4453)->Arg(0x7008)->Arg(0x1234);

// The status word asked again and again, each ask timed end to end.
std::vector<double> statusRoundTrips(benchmark::State& state, ModelDevice& rig) {
  std::vector<double> micros;
  micros.reserve(kStatusQueries);
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < kStatusQueries; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const Quen50FiscalPrinter::Status status = rig.device->doGetStatusBytes();
      const auto end = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(status);
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      if (i % 256 == 0) rig.reg.clearReceived();  // the register keeps what it heard
    }
  }
  state.counters["round_trips"] = static_cast<double>(micros.size());
  return micros;
}

// The bytes of one status exchange over TCP, recorded after the start so
// that only the "01" request and its answer are in them.
BenchSupport::Exchange recordStatusExchange() {
  return BenchSupport::recordRegisterExchange(kRegisterModel,
                                              [](Quen50FiscalPrinter& device) { (void)device.doGetStatusBytes(); });
}

void BM_StatusRoundTripInProcess(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  ModelDevice rig;
  rig.start(Wire::InProcess, kRegisterModel);
  std::vector<double> micros = statusRoundTrips(state, rig);
  BenchSupport::putPercentiles(state, micros);
}
BENCHMARK(BM_StatusRoundTripInProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

// above_raw_us is the driver's and the model's share of the median.
void BM_StatusRoundTripLoopbackTcp(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  const BenchSupport::Exchange exchange = recordStatusExchange();
  if (exchange.request.empty() || exchange.answer.empty()) {
    state.SkipWithError("no status exchange recorded");
    return;
  }
  std::vector<double> raw = BenchSupport::rawPingPong(exchange, kStatusQueries);
  if (raw.empty()) {
    state.SkipWithError("no raw ping-pong");
    return;
  }
  ModelDevice rig;
  rig.start(Wire::Tcp, kRegisterModel);
  std::vector<double> micros = statusRoundTrips(state, rig);
  BenchSupport::putPercentiles(state, micros);
  BenchSupport::putPercentiles(state, raw, "raw_");
  state.counters["above_raw_us"] = state.counters["median_us"] - state.counters["raw_median_us"];
  state.counters["request_bytes"] = static_cast<double>(exchange.request.size());
  state.counters["answer_bytes"] = static_cast<double>(exchange.answer.size());
}
BENCHMARK(BM_StatusRoundTripLoopbackTcp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
