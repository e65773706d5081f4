/*
 * Stores the three wait settings first, so that the port's applyWaitTimeouts reads the new ones.
 */
#include "driver/ports/abstract_port.h"

namespace Plix10::Ports {

void AbstractPort::setWaitTimeouts(int timeout, int interval, int multiplier) {
  timeout_ = timeout;
  interval_ = interval;
  multiplier_ = multiplier;
  applyWaitTimeouts();
}

}  // namespace Plix10::Ports
