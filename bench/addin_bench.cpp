// The 1C add-in's hot paths: text conversions, the decimal number, and a
// parameter text read through the run-time binding (the fake driver).
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include "addin1c/driver_location.h"
#include "addin1c/number.h"
#include "addin1c/plix10_library.h"
#include "addin1c/text_conversions.h"
#include "fake_driver_library.h"

namespace {

using namespace Quen::Component1C;

// Grows the text by whole phrases until its UTF-8 form has at least the given number of bytes, so
// the result may exceed it by part of a phrase. Size is measured in bytes because a Cyrillic
// letter takes two.
std::wstring russianText(size_t bytes) {
  std::wstring text;
  const std::wstring phrase = L"Съешь же ещё этих мягких французских булок, да выпей чаю. ";
  while (Utils::wstrToUtf8(text).size() < bytes) text += phrase;
  return text;
}

void BM_Utf8ToWstr(benchmark::State& state) {
  const std::string utf8 = Utils::wstrToUtf8(russianText(4096));
  // DoNotOptimize keeps the result in use, so the compiler cannot drop the conversion being timed.
  for (auto _ : state) benchmark::DoNotOptimize(Utils::utf8ToWstr(utf8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}
BENCHMARK(BM_Utf8ToWstr);

void BM_WstrToUtf8(benchmark::State& state) {
  const std::wstring text = russianText(4096);
  for (auto _ : state) benchmark::DoNotOptimize(Utils::wstrToUtf8(text));
}
BENCHMARK(BM_WstrToUtf8);

void BM_NumberFromString(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Utils::Number::fromString("12345.6789"));
}
BENCHMARK(BM_NumberFromString);

void BM_NumberRound2(benchmark::State& state) {
  // Parsed before the loop, so that the timing covers rounding alone.
  const Utils::Number value = Utils::Number::fromString("12345.6789");
  for (auto _ : state) benchmark::DoNotOptimize(value.round(2));
}
BENCHMARK(BM_NumberRound2);

void BM_NumberToString(benchmark::State& state) {
  const Utils::Number value = Utils::Number::fromString("12345.6789");
  for (auto _ : state) benchmark::DoNotOptimize(value.toString());
}
BENCHMARK(BM_NumberToString);

// A short text is read in one call, a 300-character one in two.
void BM_GetParamStr(benchmark::State& state) {
  FakeDriverLibrary fake(std::string(PLIX_FAKE_DRIVER_ROOT) + "/full");
  setenv("PLIX10_INSTALL_DIR", fake.folder().c_str(), 1);
  FiscalPrinter::Plix10Library library;
  library.load(FiscalPrinter::mainDriverPath(), FiscalPrinter::kDriverLibraryName);
  void* handle = nullptr;
  library.create(&handle);
  // The text length is scripted for query_data, so it must be set before the queryData call below.
  // The decltype takes the function's signature from its declaration, which keeps the arguments
  // matched to it.
  fake.control<decltype(&fakedrv_script_output_text_length)>("fakedrv_script_output_text_length")(
      "query_data", 70000, static_cast<int>(state.range(0)));
  library.queryData(handle, true);
  for (auto _ : state) benchmark::DoNotOptimize(library.getParamStr(handle, 70000));
  library.destroy(&handle);
  // Clears the fake's state, so that the run with 10 characters leaves nothing behind for the run
  // with 300.
  fake.reset();
}
BENCHMARK(BM_GetParamStr)->Arg(10)->Arg(300);

}  // namespace
