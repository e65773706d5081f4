// QoS 1 publish-to-acknowledgement round trips through the agent's MQTT
// Client to a real local broker, over plain TCP and over TLS. Each Publish
// returns once the broker's acknowledgement arrived, so one call is one round
// trip; the median and the 99th percentile are reported as counters, since a
// mean hides the tail a link sees.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "nox/noxa/client/mqtt/mqtt_client.h"
#include "nox/noxa/client/mqtt/test_broker.h"

namespace {

namespace fs = std::filesystem;
using Nox::Mqtt::Client;
using Nox::Mqtt::Testing::TestBroker;
using Plix10::Services::Context;
using Plix10::Services::errorText;

// The broker's folder (configuration, certificates, log) lives only as long
// as the benchmark.
class BrokerFolder {
 public:
  explicit BrokerFolder(const std::string& name) {
    const char* root = std::getenv("TMPDIR");
    path_ = fs::path(root ? root : "/tmp") / ("nox-mqtt-bench-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~BrokerFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The default configuration: level info, printed as the agent prints.
const Nox::Logging::Logger& defaultLogger() {
  static const Nox::Logging::Logger logger;
  return logger;
}

double percentileMicroseconds(std::vector<std::chrono::nanoseconds>& samples, double fraction) {
  if (samples.empty()) return 0;
  const auto index = static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
  std::nth_element(samples.begin(), samples.begin() + static_cast<long>(index), samples.end());
  return std::chrono::duration<double, std::micro>(samples[index]).count();
}

void runRoundTrips(benchmark::State& state, bool tls) {
  BrokerFolder folder(tls ? "tls" : "plain");
  TestBroker broker(folder.path());
  if (tls) ::setenv("SSL_CERT_FILE", broker.certificates().caCertificate.c_str(), 1);
  Client client(tls ? broker.tlsUrl() : broker.plainUrl(), "bench", "bench.token.value", tls ? "tls" : "plain",
                defaultLogger());
  const auto connected = client.Connect(Context());
  if (tls) ::unsetenv("SSL_CERT_FILE");
  if (connected) {
    state.SkipWithError(("no session with the broker: " + errorText(connected)).c_str());
    return;
  }

  const std::string payload(256, 'p');
  std::vector<std::chrono::nanoseconds> samples;
  samples.reserve(1 << 16);
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const auto result = client.Publish("bench/roundtrip", 1, false, payload);
    samples.push_back(std::chrono::steady_clock::now() - started);
    if (result) {
      state.SkipWithError(("publish failed: " + errorText(result)).c_str());
      break;
    }
  }
  client.Disconnect();
  state.counters["median_us"] = percentileMicroseconds(samples, 0.5);
  state.counters["p99_us"] = percentileMicroseconds(samples, 0.99);
  state.counters["round_trips"] = static_cast<double>(samples.size());
}

void BM_Qos1RoundTripPlain(benchmark::State& state) { runRoundTrips(state, false); }
void BM_Qos1RoundTripTls(benchmark::State& state) { runRoundTrips(state, true); }

BENCHMARK(BM_Qos1RoundTripPlain)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Qos1RoundTripTls)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
