/*
 * Builds the message of a failed enumeration, adding the cause's own text if there is one.
 */
#include "nox/noxa/serial/enumerator/port_enumeration_error.h"

namespace Nox::Serial::Enumerator {

std::string PortEnumerationError::text() const {
  std::string out = "Error while enumerating devices";
  if (causedBy) out += ": " + causedBy->text();
  return out;
}

}  // namespace Nox::Serial::Enumerator
