// Lines per second through the driver logger: one category at INFO into a
// file appender with the driver's line layout, flushed after every line.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "driver/logging/logger.h"

namespace {

// Times one formatted info line through the process-wide logger, from one thread and from four.
// Every benchmark thread calls the setup first, but its static initializer runs once and makes the
// others wait, so all of them write to the same log file in a freshly emptied folder.
void configureOnce() {
  static const bool configured = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "plix_logging_bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string config = (folder / "bench.properties").string();
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before reconfigure below reads it.
    std::ofstream(config) << "log4cpp.rootCategory=ERROR\n"
                             "log4cpp.category.FiscalPrinter=INFO, file\n"
                             "log4cpp.appender.file=FileAppender\n"
                             "log4cpp.appender.file.fileName="
                          << (folder / "bench.log").string()
                          << "\n"
                             "log4cpp.appender.file.layout=PatternLayout\n"
                             "log4cpp.appender.file.layout.ConversionPattern="
                             "%d{%Y.%m.%d %H:%M:%S.%l} %t %-5p [%c] %m%n\n";
    setenv("VKD10_HOME", folder.string().c_str(), 1);
    setenv("VKD10_LOG_CONFIG_FILE", config.c_str(), 1);
    Plix10::Logger::instance().reconfigure();
    return true;
  }();
  (void)configured;
}

void BM_LogInfoLine(benchmark::State& state) {
  configureOnce();
  int n = 0;
  for (auto _ : state) {
    Plix10::Logger::instance().info("FiscalPrinter", L"Команда %d выполнена: %ls", ++n, L"ответ 0x3030");
  }
  // Each thread reports its own iterations and the library adds them up, so the four-thread rate
  // is the total.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogInfoLine)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
