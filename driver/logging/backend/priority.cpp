/*
 * Translates between priority numbers and names through one table whose index is the priority
 * divided by 100.
 */
#include "driver/logging/backend/priority.h"

#include <cstdlib>
#include <stdexcept>

namespace Plix10::LogBackend {

namespace {

const std::string kNames[10] = {"FATAL",  "ALERT", "CRIT",  "ERROR",  "WARN",
                                "NOTICE", "INFO",  "DEBUG", "NOTSET", "UNKNOWN"};

}  // namespace

const std::string& Priority::getPriorityName(int priority) noexcept {
  if (priority < 0 || priority > NOTSET) return kNames[9];
  // The check above keeps the index at 8 or below: 800 gives 801 / 100 = 8.
  return kNames[(priority + 1) / 100];
}

int Priority::getPriorityValue(const std::string& name) {
  for (int i = 0; i < 10; ++i) {
    if (name == kNames[i]) return i * 100;
  }
  // EMERG shares the value 0 with FATAL, so the table has no entry for it.
  if (name == "EMERG") return EMERG;
  char* end = nullptr;
  unsigned long value = std::strtoul(name.c_str(), &end, 10);
  if (name.empty() || *end != '\0') throw std::invalid_argument("unknown priority name: '" + name + "'");
  return static_cast<int>(value);
}

}  // namespace Plix10::LogBackend
