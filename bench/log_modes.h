// The two log configurations the call benchmarks compare: the default one
// (FiscalPrinter at INFO into the log file) and the log switched off, in a
// driver home of the benchmark's own under the temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/logging/logger.h"

namespace BenchLog {

enum class LogMode { Default, Off };

// Made empty on first use; the driver's home and log configuration point
// into it for the rest of the process.
inline const std::filesystem::path& benchFolder(const std::string& name) {
  static const std::filesystem::path folder = [&] {
    std::filesystem::path made = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(made);
    std::filesystem::create_directories(made);
    setenv("VKD10_HOME", made.string().c_str(), 1);
    setenv("VKD10_LOG_CONFIG_FILE", (made / "bench.properties").string().c_str(), 1);
    return made;
  }();
  return folder;
}

// Writes the mode's configuration into the folder and makes the logger read it.
inline void configure(const std::filesystem::path& folder, LogMode mode) {
  {
    std::ofstream out(folder / "bench.properties", std::ios::trunc);
    if (mode == LogMode::Default) {
      out << Plix10::defaultConfig();
    } else {
      out << "log4cpp.rootCategory=FATAL\nlog4cpp.category.FiscalPrinter=FATAL\n";
    }
  }
  Plix10::Logger::instance().reconfigure();
}

inline const char* label(LogMode mode) { return mode == LogMode::Default ? "log INFO to file" : "log off"; }

}  // namespace BenchLog
