// One sale receipt of ten items (open, ten registrations, a payment, the
// close) through the shared library against the simulated register in this
// process, which answers at once: the driver's CPU on the calling thread per
// receipt, and the commands one receipt sends. Default log configuration.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/simulated_register_bench.h"
#include "driver/capi/libplix10.h"

namespace {

using BenchSupport::threadCpuMicros;
using Bench = BenchSupport::SimulatedRegisterHandle;

Bench& bench() {
  static Bench* made = new Bench("plix_receipt_bench", 500);  // lives until the process ends
  return *made;
}

int sellTenItems(libplix_handle handle) {
  libplix_set_param_int(handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
  libplix_set_param_int(handle, 1055, LIBPLIX_TT_OSN);
  if (libplix_open_receipt(handle) != 0) return libplix_error_code(handle);
  for (int i = 0; i < 10; ++i) {
    libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, L"Товар номер один");
    libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, 12.5 + i);
    libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, 2);
    libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT20);
    if (libplix_registration(handle) != 0) return libplix_error_code(handle);
  }
  libplix_set_param_int(handle, LIBPLIX_PARAM_PAYMENT_TYPE, LIBPLIX_PT_CASH);
  libplix_set_param_double(handle, LIBPLIX_PARAM_PAYMENT_SUM, 1000);
  if (libplix_payment(handle) != 0) return libplix_error_code(handle);
  if (libplix_close_receipt(handle) != 0) return libplix_error_code(handle);
  return 0;
}

void BM_TenItemReceipt(benchmark::State& state) {
  Bench& b = bench();
  if (!b.opened) {
    state.SkipWithError(("the register did not open: " + b.openError).c_str());
    return;
  }
  b.layer.clearCommands();
  double cpu = 0;
  int error = 0;
  for (auto _ : state) {
    const double start = threadCpuMicros();
    error = sellTenItems(b.handle);
    cpu += threadCpuMicros() - start;
    if (error != 0) break;
  }
  if (error != 0) {
    state.SkipWithError(("the receipt failed with " + std::to_string(error)).c_str());
    return;
  }
  const double receipts = static_cast<double>(state.iterations());
  state.counters["driver_cpu_us"] = cpu / receipts;
  state.counters["commands_per_receipt"] = static_cast<double>(b.layer.codes(P5Sim::kFiscalChannel).size()) / receipts;
}
BENCHMARK(BM_TenItemReceipt)->UseRealTime();

}  // namespace
