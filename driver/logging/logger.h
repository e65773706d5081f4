// The one process-wide logger of the driver. Every layer writes its lines
// through it: a category name, a level and a wide printf-style format. Lines
// of a thread working for a handle with a log id go to that handle's copies
// of the categories ("<category>#<log id>") and so to its own log files.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/utils/threading/mutex.h"
#include "driver/utils/threading/thread.h"

namespace Plix10 {

namespace LogBackend {
class Category;
}

class Logger : public Utils::Threading::Routine {
 public:
  enum Level { Error = 300, Warn = 400, Info = 600, Debug = 700 };

  static Logger& instance();

  void thread_routine() override;  // the configuration poll

  void start();
  void stop();
  // Whether the configuration poll runs.
  bool isPolling() const;
  // Takes the configuration path afresh and reads the configuration.
  void reconfigure();
  // Reads the configuration file (writing the default text when it cannot be
  // opened), configures the back end and rebuilds the per-handle copies.
  void readConfig();

  // Never throw: a failure inside logging drops the line.
  void error(const char* category, const wchar_t* fmt, ...);
  void warn(const char* category, const wchar_t* fmt, ...);
  void info(const char* category, const wchar_t* fmt, ...);
  void debug(const char* category, const wchar_t* fmt, ...);

  // The line made of these pieces one after another, as "%ls%ls..." would
  // make it, without a format to read: for lines written by the dozen.
  void pieces(Level level, const char* category, std::initializer_list<std::wstring_view> parts);

  // The line a maker returns, called only when the line will be written or
  // observed: for a line that costs more to make than a look at the level,
  // without looking twice. The line reads as pieces() of that one text.
  class LineMaker {
   public:
    template <typename Make>
    LineMaker(const Make& make)  // NOLINT: made from the caller's lambda
        : make_(&make), call_([](const void* made) { return (*static_cast<const Make*>(made))(); }) {}
    std::wstring operator()() const { return call_(make_); }

   private:
    const void* make_;
    std::wstring (*call_)(const void*);
  };
  void lazy(Level level, const char* category, LineMaker make);
  // dump() with a title made only when the line is written or observed.
  void lazyDump(Level level, const char* category, LineMaker title, const unsigned char* bytes, int count, int total);

  // Whether a line of this level in this category would be written (or seen
  // by the line observer) on the calling thread: lets a caller skip building
  // a costly text that nobody reads.
  bool isEnabled(const char* category, Level level);
  // The hex dump line "<title> XX XX ... (<count>/<total> bytes)", or
  // "(<count> bytes total)" for a negative total; built only when written.
  void dump(Level level, const char* category, const std::wstring& title, const unsigned char* bytes, int count,
            int total);

  // Label of the calling thread's log id, printed by %L on every later line
  // written for that log id. A null pointer sets the empty label.
  void setCurrentLabel(const wchar_t* label);
  // Builds the copies of all configured categories, with clones of their
  // appenders, for a log id. An empty or unsafe log id does nothing.
  void initNamedObjectLogger(const std::wstring& logId);
  // Deletes the copies of a log id and closes their files (which stay), unless
  // a registered handle still has that id. The handle registry calls it when a
  // handle goes; a handle made later with the id gets new copies and finds
  // the id's label again.
  void releaseNamedObjectLogger(const std::wstring& logId);

  // Sees every line handed to the back end, before level filtering; lets
  // tests check what a layer logged. Pass an empty function to remove it.
  struct Line {
    Level level;
    std::string category;
    std::wstring message;
  };
  using LineObserver = std::function<void(const Line&)>;
  void setLineObserver(LineObserver observer);

  // The ids of all registered handles, in registration order; each reading of
  // the configuration rebuilds their copies. The handle registry installs it;
  // it must not wait for a lock held by a thread that writes log lines.
  using HandleIdsProvider = std::function<std::vector<std::wstring>()>;
  void setHandleIdsProvider(HandleIdsProvider provider);

  std::wstring configPath() const;
  int32_t configTime() const;

  ~Logger();

 private:
  Logger();
  void write(Level level, const char* category, const wchar_t* fmt, va_list args);
  // Looks up where the calling thread's line goes and builds the text only
  // when it will be written: the UTF-8 line the files take, or the wide one
  // first when an observer sees it.
  template <typename MakeWide, typename MakeUtf8>
  void emit(Level level, const char* category, MakeWide&& makeWide, MakeUtf8&& makeUtf8);
  // A dump line whose title `title()` gives, called only when it is written.
  template <typename Title>
  void dumpTitled(Level level, const char* category, const Title& title, const unsigned char* bytes, int count,
                  int total);
  // Where a line of this category goes on the calling thread, with the label
  // of its log id.
  struct Target {
    LogBackend::Category* category;
    const std::string* label;
  };
  Target target(const char* category);
  // False when no category writes this level and nobody observes lines:
  // such a line (most debug lines) is dropped without taking the lock.
  bool mayBeWritten(Level level) const;
  LogBackend::Category& targetCategory(const char* category, const std::wstring& logId);
  void readConfigLocked();
  void initNamedObjectLoggerLocked(const std::string& logId);
  LogBackend::Category& labelledCategory(const std::string& name, const std::string& logId);

  std::unique_ptr<Utils::Threading::Mutex> logMutex_;
  std::unique_ptr<Utils::Threading::Mutex> threadMutex_;
  std::unique_ptr<Utils::Threading::Thread> pollThread_;
  std::wstring configPath_;
  int64_t configTime_ = 0;
  // By log id, in UTF-8 as %L prints it.
  std::map<std::wstring, std::string> labels_;
  // The category each (log id, category name) pair resolved to: every line
  // asks, and the answer changes only when a log id's copies go.
  struct CachedCategory {
    std::string name;
    LogBackend::Category* category;
  };
  struct CachedLogId {
    const std::string* label;
    std::vector<CachedCategory> categories;
  };
  std::map<std::wstring, CachedLogId> targets_;
  LineObserver observer_;
  // Whether observer_ is set, read without the lock.
  std::atomic<bool> observed_{false};
  HandleIdsProvider handleIds_;
};

// A log id becomes part of file names: one with a path separator, "..", or a
// control character is refused (its lines go to the plain categories).
bool isSafeLogId(const std::wstring& logId);

std::wstring lutHexString(const unsigned char* bytes, int count);
void log_dmp_debug(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total);
void log_dmp_info(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total);
void log_dmp_warn(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total);
void log_dmp_error(const char* category, const std::wstring& title, const unsigned char* bytes, int count, int total);
// The configuration written when the configuration file is missing.
std::string defaultConfig();

}  // namespace Plix10
