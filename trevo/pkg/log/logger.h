// The process-wide logger of the Trevo services. The program names its log
// file and folder before the first line; until then (and in tests that
// capture lines) the lines go to the sink installed last.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace Trevo::Log {

enum class Level { Debug, Info, Warn, Error, Fatal };

const char* levelName(Level level);

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(Level level, std::string_view message) = 0;
  virtual void flush() {}
  virtual void close() {}
};

// Lines below the minimum cost one atomic read: callers check enabled()
// before they format a line that may not be written.
bool enabled(Level level);
void setMinimumLevel(Level level);

void write(Level level, std::string_view message);
inline void debug(std::string_view message) { write(Level::Debug, message); }
inline void info(std::string_view message) { write(Level::Info, message); }
inline void warn(std::string_view message) { write(Level::Warn, message); }
inline void error(std::string_view message) { write(Level::Error, message); }

// Replaces the sink (the previous one is closed). Without one, lines go to
// standard error.
void setSink(std::shared_ptr<Sink> sink);
std::shared_ptr<Sink> currentSink();
// Points the logger at a daily log file name in folder (for example
// "updater.log").
void setLogFile(const std::string& folder, const std::string& fileName);
// Flushes and closes the current log file; later lines go to standard error.
void closeLogger();

}  // namespace Trevo::Log
