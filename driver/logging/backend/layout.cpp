/*
 * Joins an event's fields into one plain line; with an empty ndc the line reads "12 INFO Cat :
 * text".
 */
#include "driver/logging/backend/layout.h"

#include "driver/logging/backend/priority.h"

namespace Plix10::LogBackend {

std::string BasicLayout::format(const LoggingEvent& event) {
  return std::to_string(event.timeStamp.seconds) + " " + Priority::getPriorityName(event.priority) + " " +
         event.categoryName + " " + event.ndc + ": " + event.message + "\n";
}

}  // namespace Plix10::LogBackend
