// One log event as the category hands it to its appenders, and the per-thread
// nested diagnostic context that events carry.
#pragma once

#include <string>
#include <string_view>

namespace Plix10::LogBackend {

struct TimeStamp {
  long seconds = 0;
  long microSeconds = 0;

  static TimeStamp now();
  // Taken when the library is loaded; %r counts from it.
  static const TimeStamp& startStamp();
  long milliSeconds() const { return microSeconds / 1000; }
};

struct LoggingEvent {
  // Takes the thread name, the time and the process id of the calling thread.
  // The message is taken by value: the logger hands over the line it built.
  LoggingEvent(const std::string& categoryName, std::string message, int priority,
               const std::string& label = std::string());
  // A copy would view the spare of the event it came from.
  LoggingEvent(const LoggingEvent&) = delete;
  LoggingEvent& operator=(const LoggingEvent&) = delete;

  std::string categoryName;
  std::string message;
  std::string ndc;
  int priority;
  // The thread's name in the thread's own storage (or in the spare): an
  // event lives only while its line is written, on the writing thread.
  std::string threadNameSpare;
  std::string_view threadName;
  TimeStamp timeStamp;
  std::string pid;  // ten digits with leading zeros
  std::string label;
};

// The nested diagnostic context of the calling thread: a stack of texts, each
// entry's full text being its parent's, a space and its own.
class NDC {
 public:
  static std::string get();
  static void push(const std::string& message);
  static std::string pop();
  static void clear();
};

}  // namespace Plix10::LogBackend
