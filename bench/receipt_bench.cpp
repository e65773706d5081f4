// One sale receipt of ten items (open, ten registrations, a payment, the
// close) through the shared library against the simulated register in this
// process, which answers at once: the driver's CPU on the calling thread per
// receipt, and the commands one receipt sends. Default log configuration.
#include <time.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/capi/libplix10.h"
#include "tools/p5sim/command_layer.h"
#include "tools/p5sim/register.h"
#include "tools/p5sim/register_model.h"
#include "tools/p5sim/tcp_server.h"

namespace {

double threadCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct Bench {
  Bench() {
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "plix_receipt_bench";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    setenv("VKD10_HOME", home.string().c_str(), 1);
    model.attach(layer);
    const int port = server.start(0);
    libplix_create(&handle);
    const std::wstring settings =
        L"{\"Model\":500,\"Port\":2,\"IPAddress\":\"127.0.0.1\",\"IPPort\":" + std::to_wstring(port) + L"}";
    libplix_set_settings(handle, settings.c_str());
    opened = libplix_open(handle) == 0;
    if (!opened) openError = std::to_string(libplix_error_code(handle));
  }
  P5Sim::Register reg;
  P5Sim::RegisterModel model;
  P5Sim::CommandLayer layer{reg};
  P5Sim::TcpServer server{reg};
  libplix_handle handle = nullptr;
  bool opened = false;
  std::string openError;
};

Bench& bench() {
  static Bench* made = new Bench();  // lives until the process ends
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
