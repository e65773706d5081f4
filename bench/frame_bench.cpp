// Driver settings: parsing and writing the full settings JSON, the work
// done each time a caller sets or reads the settings of a handle.
#include <string>

#include <benchmark/benchmark.h>

#include "driver/frame/settings.h"
#include "driver/frame/single_settings.h"

namespace {

using Plix10::FiscalPrinter::Settings;
using Plix10::FiscalPrinter::SingleSettings;

// Shared input of the four benchmarks here: eight fields get values and the others stay as the
// constructor leaves them. The journal path holds Cyrillic letters, so the JSON text is not pure
// ASCII.
Settings fullSettings() {
  Settings s;
  s.Model = 93;
  s.Port = 3;
  s.MACAddress = L"01:02:03:04:05:06";
  s.AccessPassword = L"0000";
  s.UserPassword = L"30";
  s.DocumentsJournalPath = L"/data/журнал/documents.db";
  s.LibraryPath = L"/usr/lib/plix10";
  s.ScriptsPath = L"/usr/share/plix10/scripts";
  return s;
}

void BM_SettingsParse(benchmark::State& state) {
  // Serialized once before the loop, so the measured time holds only the construction of a
  // Settings object and the parse.
  const std::wstring json = fullSettings().serialize();
  for (auto _ : state) {
    Settings s;
    s.parse(json);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SettingsParse);

void BM_SettingsSerialize(benchmark::State& state) {
  const Settings s = fullSettings();
  for (auto _ : state) benchmark::DoNotOptimize(s.serialize());
}
BENCHMARK(BM_SettingsSerialize);

void BM_SettingsRoundTrip(benchmark::State& state) {
  const Settings original = fullSettings();
  for (auto _ : state) {
    Settings copy;
    // Serializes anew in each pass, so the figure covers both directions.
    copy.parse(original.serialize());
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_SettingsRoundTrip);

void BM_SingleSettingsFillAndBuild(benchmark::State& state) {
  const Settings original = fullSettings();
  // One table serves the whole run: from the second pass on, fill() works on a table that is
  // already filled.
  SingleSettings table;
  for (auto _ : state) {
    table.fill(original);
    benchmark::DoNotOptimize(table.build());
  }
}
BENCHMARK(BM_SingleSettingsFillAndBuild);

}  // namespace
