// The memory a large JSON task costs: a sell task of N items carried out
// (or only checked) through the C interface on the simulated register, with
// the driver's default log configuration in a home of its own. Prints the
// call's result, its time and the process's peak resident size before and
// after, so that `large_task_memory 200000` under /usr/bin/time -v shows
// what the task layer needs per item.
//
//   large_task_memory <items> [sell|validate] [position|text]
//
// A "text" item is the smallest an item can be (27 characters); a
// "position" one is a sale line as a till writes it (about 150).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/simulated_register_bench.h"

namespace {

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::wstring sellTask(long items, bool positions) {
  std::wstring text = L"{\"type\":\"sell\",\"operator\":{\"name\":\"Кассир\"},\"taxationType\":\"osn\",\"items\":[";
  for (long i = 0; i < items; ++i) {
    if (i) text += L",";
    if (!positions) {
      text += L"{\"type\":\"text\",\"text\":\"x\"}";
      continue;
    }
    text += L"{\"type\":\"position\",\"name\":\"Товар №" + std::to_wstring(i + 1) +
            L"\",\"price\":1,\"quantity\":1,\"amount\":1,\"tax\":{\"type\":\"vat20\"},\"paymentMethod\":"
            L"\"fullPayment\",\"paymentObject\":\"commodity\"}";
  }
  return text + L"],\"payments\":[{\"type\":\"cash\",\"sum\":" + std::to_wstring(positions ? items : 0) + L"}]}";
}

}  // namespace

int main(int argc, char** argv) {
  const long items = argc > 1 ? std::atol(argv[1]) : 200000;
  const bool validate = argc > 2 && std::string(argv[2]) == "validate";
  const bool positions = !(argc > 3 && std::string(argv[3]) == "text");
  BenchSupport::SimulatedRegisterHandle device("plix_large_task_memory", 500);
  if (!device.opened) {
    std::fprintf(stderr, "the simulated register did not open: %s\n", device.openError.c_str());
    return 1;
  }
  const std::wstring task = sellTask(items, positions);
  const long before = peakKilobytes();
  const auto start = std::chrono::steady_clock::now();
  libplix_set_param_str(device.handle, LIBPLIX_PARAM_JSON_DATA, task.c_str());
  const int result = validate ? libplix_validate_json(device.handle) : libplix_process_json(device.handle);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::vector<wchar_t> error(512);
  libplix_error_description(device.handle, error.data(), static_cast<int>(error.size()));
  std::printf("items %ld, text %zu characters, %s: result %d (%d %ls), %lld ms\n", items, task.size(),
              validate ? "validate" : "sell", result, libplix_error_code(device.handle), error.data(),
              static_cast<long long>(millis));
  std::printf("peak resident size: %ld kB before the call, %ld kB after (%.0f bytes per item)\n", before,
              peakKilobytes(), items ? (peakKilobytes() - before) * 1024.0 / static_cast<double>(items) : 0.0);
  libplix_close(device.handle);
  libplix_destroy(&device.handle);
  return 0;
}
