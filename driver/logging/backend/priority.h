// Priorities of the logging back end: smaller is more severe; a category
// lets an event through when the event's value is not above its own.
#pragma once

#include <string>

namespace Plix10::LogBackend {

class Priority {
 public:
  enum Value {
    EMERG = 0,
    FATAL = 0,
    ALERT = 100,
    CRIT = 200,
    ERROR = 300,
    WARN = 400,
    NOTICE = 500,
    INFO = 600,
    DEBUG = 700,
    NOTSET = 800
  };

  // "FATAL" ... "NOTSET"; "UNKNOWN" outside 0..800.
  static const std::string& getPriorityName(int priority) noexcept;
  // A name or a decimal number; throws std::invalid_argument
  // "unknown priority name: '<name>'" for anything else.
  static int getPriorityValue(const std::string& name);
};

}  // namespace Plix10::LogBackend
