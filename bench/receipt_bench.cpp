// One sale receipt of ten items (open, ten registrations, a payment, the
// close) through the shared library against the simulated register in this
// process, which answers at once: the driver's CPU on the calling thread per
// receipt, and the commands one receipt sends. Then the two parts a receipt
// may add: the merge flush of 50 held-back items (half of them equal, each
// keyed by its MD5 digest) and the size estimate over 100 items. Default log
// configuration.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/simulated_register_bench.h"
#include "driver/capi/libplix10.h"

namespace {

using BenchSupport::threadCpuMicros;
using Bench = BenchSupport::SimulatedRegisterHandle;

Bench& bench() {
  static Bench* made = new Bench("plix_receipt_bench", 500);  // lives until the process ends
  return *made;
}

bool registerOpened(benchmark::State& state) {
  if (bench().opened) return true;
  state.SkipWithError(("the register did not open: " + bench().openError).c_str());
  return false;
}

bool failed(benchmark::State& state, int error, const std::string& what) {
  if (error == 0) return false;
  state.SkipWithError((what + " failed with " + std::to_string(error)).c_str());
  return true;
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
  if (!registerOpened(state)) return;
  Bench& b = bench();
  b.layer.clearCommands();
  double cpu = 0;
  int error = 0;
  for (auto _ : state) {
    const double start = threadCpuMicros();
    error = sellTenItems(b.handle);
    cpu += threadCpuMicros() - start;
    if (error != 0) break;
  }
  if (failed(state, error, "the receipt")) return;
  const double receipts = static_cast<double>(state.iterations());
  state.counters["driver_cpu_us"] = cpu / receipts;
  state.counters["commands_per_receipt"] = static_cast<double>(b.layer.codes(P5Sim::kFiscalChannel).size()) / receipts;
}
BENCHMARK(BM_TenItemReceipt)->UseRealTime();

// Sends the item with the receipt's own parameters; 0 or the error.
int registerItem(libplix_handle handle, const wchar_t* name, double price, bool estimateOnly) {
  libplix_set_param_str(handle, LIBPLIX_PARAM_COMMODITY_NAME, name);
  libplix_set_param_double(handle, LIBPLIX_PARAM_PRICE, price);
  libplix_set_param_double(handle, LIBPLIX_PARAM_QUANTITY, 1);
  libplix_set_param_int(handle, LIBPLIX_PARAM_TAX_TYPE, LIBPLIX_TAX_VAT20);
  if (estimateOnly) libplix_set_param_int(handle, LIBPLIX_PARAM_MODE, 0);
  return libplix_registration(handle) != 0 ? libplix_error_code(handle) : 0;
}

// 50 items held back with the receipt's merge flag, 25 of them one and the
// same: the flush (a total without a sum) merges them and sends the 26
// printed copies. Only the flush is timed.
void BM_MergeFlushOfFiftyItems(benchmark::State& state) {
  if (!registerOpened(state)) return;
  Bench& b = bench();
  double cpu = 0;
  int error = 0;
  for (auto _ : state) {
    libplix_set_param_int(b.handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
    libplix_set_param_int(b.handle, 1055, LIBPLIX_TT_OSN);
    libplix_set_param_bool(b.handle, LIBPLIX_PARAM_MERGE_POSITIONS, 1);
    if (libplix_open_receipt(b.handle) != 0) error = libplix_error_code(b.handle);
    for (int i = 0; i < 50 && error == 0; ++i) {
      error = i % 2 == 0 ? registerItem(b.handle, L"Одинаковый товар", 10, false)
                         : registerItem(b.handle, (L"Товар " + std::to_wstring(i)).c_str(), 10 + i, false);
    }
    if (error != 0) break;
    const double start = threadCpuMicros();
    if (libplix_receipt_total(b.handle) != 0) error = libplix_error_code(b.handle);
    cpu += threadCpuMicros() - start;
    if (libplix_cancel_receipt(b.handle) != 0 && error == 0) error = libplix_error_code(b.handle);
    if (error != 0) break;
  }
  if (failed(state, error, "the receipt")) return;
  state.counters["flush_cpu_us"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MergeFlushOfFiftyItems)->UseRealTime();

// An estimate-only receipt of 100 items: nothing reaches the register, so
// this is the size calculator with the C interface around it.
void BM_SizeEstimateOfHundredItems(benchmark::State& state) {
  if (!registerOpened(state)) return;
  Bench& b = bench();
  double cpu = 0;
  int error = 0;
  unsigned size = 0;
  for (auto _ : state) {
    const double start = threadCpuMicros();
    libplix_set_param_int(b.handle, LIBPLIX_PARAM_RECEIPT_TYPE, LIBPLIX_RT_SELL);
    libplix_set_param_int(b.handle, LIBPLIX_PARAM_MODE, 0);
    if (libplix_open_receipt(b.handle) != 0) error = libplix_error_code(b.handle);
    for (int i = 0; i < 100 && error == 0; ++i) error = registerItem(b.handle, L"Товар номер один", 12.5 + i, true);
    size = libplix_get_param_int(b.handle, LIBPLIX_PARAM_RECEIPT_SIZE);
    cpu += threadCpuMicros() - start;
    if (error != 0) break;
  }
  if (failed(state, error, "the estimate")) return;
  state.counters["estimate_cpu_us"] = cpu / static_cast<double>(state.iterations());
  state.counters["receipt_size"] = size;
}
BENCHMARK(BM_SizeEstimateOfHundredItems)->UseRealTime();

}  // namespace
