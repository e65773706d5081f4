// The settings model's work at every open of a protocol-5 register: reading
// a 50 KB settings pattern (parse and unmarshal), and merging a 40-setting
// pattern into the largest model table (129 records) and its settings form,
// both the device's whole merge and the 40 descriptors it makes. Compare
// with the wire time of one short command at 115200 baud (about 1-3 ms).
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "driver/protocol5/link/model_device_test_support.h"
#include "driver/protocol5/link/quen_model_descriptions.h"
#include "driver/protocol5/settings/pattern_descriptors.h"
#include "driver/protocol5/settings/pattern_parameters.h"
#include "driver/utils/encodings.h"

namespace {

using Plix10::FiscalPrinter::Quen::makePatternDescriptor;
using Plix10::FiscalPrinter::Quen::PatternParameters;
using Plix10::FiscalPrinter::Quen::LinkTest::ModelDevice;
using Plix10::FiscalPrinter::Quen::LinkTest::Wire;

constexpr int kLargestTableModel = 84;

std::string setting(int number, int group) {
  std::string values;
  for (int key = 0; key < 8; ++key) {
    values += (key ? "," : "") + std::string(R"({"key":)") + std::to_string(key) + R"(,"value":)" +
              std::to_string(key * 2) + R"(,"description":"Значение номер )" + std::to_string(key) + "\"}";
  }
  return R"({"name":"Настройка шаблона )" + std::to_string(number) + R"(","description":"Описание настройки",)" +
         R"("number":)" + std::to_string(number) + R"(,"address":)" + std::to_string(number + 100) + R"(,"group":)" +
         std::to_string(group) + R"(,"param":{"type":"int","ui":"list","var":{"min":0,"max":7,"values":[)" + values +
         "]}}}";
}

// Settings until the text reaches the size, and a few registers and tags.
std::string patternText(size_t settingsCount, size_t minimumBytes) {
  std::string settings;
  for (size_t i = 0; i < settingsCount || settings.size() < minimumBytes; ++i) {
    settings += (i ? "," : "") + setting(2000 + static_cast<int>(i), 1 + static_cast<int>(i % 28));
  }
  std::string registers;
  for (int i = 0; i < 20; ++i) {
    registers += (i ? "," : "") + std::string(R"({"name":"Регистр )") + std::to_string(i) + R"(","address":)" +
                 std::to_string(i) + R"(,"number":)" + std::to_string(i) +
                 R"(,"type":"int","UISubAddress":[{"number":0,"type":"receipt"}]})";
  }
  return R"({"dateTime":"2026-01-15 10:30","id":7,"settings":[)" + settings + R"(],"registers":[)" + registers +
         R"(],"tags":[{"name":"Тег","number":1008}]})";
}

void BM_UnmarshalPattern50KB(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  const std::wstring text = Plix10::Utils::Encodings::utf8_to_wstr(patternText(0, 50 * 1024));
  PatternParameters pattern;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pattern.loadFromString(text));
  }
  state.counters["settings"] = static_cast<double>(pattern.settingsCount());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_UnmarshalPattern50KB)->Unit(benchmark::kMicrosecond);

void BM_MergeLargestTableWith40Settings(benchmark::State& state) {
  BenchSupport::useDefaultLog();
  ModelDevice register_;
  register_.model.with([](P5Sim::RegisterState& s) { s.settingsPattern.text = patternText(40, 0); });
  auto& device = register_.start(Wire::InProcess, kLargestTableModel);
  // Started again with the model's table and form, as the detector does.
  const auto row = Plix10::FiscalPrinter::Quen::describeModel(kLargestTableModel);
  device.init(kLargestTableModel, device.transport()->port(), row.parameters, row.pattern);
  for (auto _ : state) {
    device.mergeParameters();
    benchmark::DoNotOptimize(device.getGuiParameters());
  }
  state.counters["pattern settings"] = static_cast<double>(device.patternParameters().settingsCount());
}
BENCHMARK(BM_MergeLargestTableWith40Settings)->Unit(benchmark::kMicrosecond);

void BM_Make40PatternDescriptors(benchmark::State& state) {
  PatternParameters pattern;
  pattern.loadFromString(Plix10::Utils::Encodings::utf8_to_wstr(patternText(40, 0)));
  for (auto _ : state) {
    for (size_t i = 0; i < pattern.settingsCount(); ++i) {
      auto descriptor = makePatternDescriptor();
      pattern.getSettigs(i)->toKKTParam(*descriptor);
      benchmark::DoNotOptimize(descriptor.get());
    }
  }
}
BENCHMARK(BM_Make40PatternDescriptors)->Unit(benchmark::kMicrosecond);

}  // namespace
