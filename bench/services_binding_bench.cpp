// The services' binding against the driver library itself, beside the same
// calls made directly through the C header: what the table, the wide-text
// copies and the result objects add to a call. The log is switched off so
// that the driver's own work is as small as it gets.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>

#include "driver/capi/libplix10.h"
#include "services/plix/iplix.h"

namespace {

using Plix10::Services::Plix::IPlix;

// The driver reads its home and log configuration when it is first used.
void switchLogOff() {
  const auto folder = std::filesystem::temp_directory_path() / "plix_services_binding_bench";
  // Clears what an earlier run left, since the folder's name is the same each time.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // driver can look for it.
  std::ofstream(folder / "bench.properties") << "log4cpp.rootCategory=FATAL\nlog4cpp.category.FiscalPrinter=FATAL\n";
  setenv("VKD10_HOME", folder.string().c_str(), 1);
  setenv("VKD10_LOG_CONFIG_FILE", (folder / "bench.properties").string().c_str(), 1);
  setenv("VKD10_AO_CONFIG", "3", 1);
}

// Holds both routes to the driver, the plain C handle and the binding. The constructor's order
// matters: the environment must be set before the first driver call, because the log configuration
// is read at first use.
struct Handles {
  Handles() {
    switchLogOff();
    libplix_create(&direct);
    auto made = IPlix::create(PLIX_REAL_LIBRARY);
    if (!made) {
      std::fprintf(stderr, "%s\n", Plix10::Services::errorText(made.error()).c_str());
      // Half of the benchmarks cannot run without the binding, so the process stops after printing
      // the reason.
      std::abort();
    }
    binding = std::move(made).value();
  }
  ~Handles() { libplix_destroy(&direct); }
  // A copy would destroy the same C handle twice.
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  libplix_handle direct = nullptr;
  std::unique_ptr<IPlix> binding;
};

// Built on the first call and kept until the process exits, so the benchmarks share one pair of
// handles. Each benchmark calls this before its loop, which leaves the set-up untimed.
Handles& handles() {
  static Handles made;
  return made;
}

void BM_SetParamInt_Direct(benchmark::State& state) {
  auto handle = handles().direct;
  unsigned n = 0;
  // The increment comes first, then the mask, so the value runs 1, 2 up to 7, then 0 when n is 8,
  // and differs from the one before it on each call.
  for (auto _ : state) libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, ++n & 7);
  // The handle is shared, so the parameter is cleared, outside the timed loop, before another
  // benchmark uses it.
  libplix_reset_params(handle);
}
BENCHMARK(BM_SetParamInt_Direct);

void BM_SetParamInt_Binding(benchmark::State& state) {
  auto& driver = *handles().binding;
  unsigned n = 0;
  for (auto _ : state) driver.SetParam(LIBPLIX_PARAM_TAX_TYPE, ++n & 7);
  driver.ResetParams();
}
BENCHMARK(BM_SetParamInt_Binding);

// The same text in the two forms the routes take. Keep them equal, or the direct and binding
// figures stop being comparable.
const wchar_t* const wideText = L"Молоко 3,2% 1 л";
const char* const utf8Text = "Молоко 3,2% 1 л";

void BM_SetParamText_Direct(benchmark::State& state) {
  auto handle = handles().direct;
  for (auto _ : state) libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, wideText);
  libplix_reset_params(handle);
}
BENCHMARK(BM_SetParamText_Direct);

void BM_SetParamText_Binding(benchmark::State& state) {
  auto& driver = *handles().binding;
  for (auto _ : state) driver.SetParam(LIBPLIX_PARAM_COMMODITY_NAME, utf8Text);
  driver.ResetParams();
}
BENCHMARK(BM_SetParamText_Binding);

// One iteration is four calls: two inputs set, the calculation, and the result read back. The
// binding's version makes the same four in the same order.
void BM_UtilCalcTax_Direct(benchmark::State& state) {
  auto handle = handles().direct;
  for (auto _ : state) {
    libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT20);
    libplix_set_param_double(handle, LIBPLIX_PARAM_SUM, 120.0);
    benchmark::DoNotOptimize(libplix_util_calc_tax(handle));
    benchmark::DoNotOptimize(libplix_get_param_double(handle, LIBPLIX_PARAM_TAX_SUM));
  }
}
BENCHMARK(BM_UtilCalcTax_Direct);

void BM_UtilCalcTax_Binding(benchmark::State& state) {
  auto& driver = *handles().binding;
  for (auto _ : state) {
    // The cast passes an unsigned, the same argument type as in BM_SetParamInt_Binding, so the
    // integer form of SetParam is the one measured.
    driver.SetParam(LIBPLIX_PARAM_TAX_TYPE, static_cast<unsigned>(LIBPLIX_TAX_VAT20));
    driver.SetParam(LIBPLIX_PARAM_SUM, 120.0);
    benchmark::DoNotOptimize(driver.UtilCalcTax());
    benchmark::DoNotOptimize(driver.GetParamDouble(LIBPLIX_PARAM_TAX_SUM));
  }
}
BENCHMARK(BM_UtilCalcTax_Binding);

void BM_GetParamDouble_Direct(benchmark::State& state) {
  auto handle = handles().direct;
  libplix_set_param_double(handle, LIBPLIX_PARAM_SUM, 120.0);
  // Calculated once before the loop, so that only reading the result is timed.
  libplix_util_calc_tax(handle);
  for (auto _ : state) benchmark::DoNotOptimize(libplix_get_param_double(handle, LIBPLIX_PARAM_TAX_SUM));
}
BENCHMARK(BM_GetParamDouble_Direct);

void BM_GetParamDouble_Binding(benchmark::State& state) {
  auto& driver = *handles().binding;
  driver.SetParam(LIBPLIX_PARAM_SUM, 120.0);
  (void)driver.UtilCalcTax();
  // Only the read is repeated, to set against BM_GetParamDouble_Direct.
  for (auto _ : state) benchmark::DoNotOptimize(driver.GetParamDouble(LIBPLIX_PARAM_TAX_SUM));
}
BENCHMARK(BM_GetParamDouble_Binding);

}  // namespace
