#include "driver/ports/abstract_port.h"

#include "driver/logging/logger.h"

namespace Plix10::Ports {

void AbstractPort::setWaitTimeouts(int timeout, int interval, int multiplier) {
  timeout_ = timeout;
  interval_ = interval;
  multiplier_ = multiplier;
  applyWaitTimeouts();
}

void AbstractPort::logReadDump(const char* category, const unsigned char* buffer, int count, int size) const {
  if (!dumpsBytes()) return;
  if (count > 0) {
    log_dmp_info(category, L"read:", buffer, count, size);
  } else {
    log_dmp_debug(category, L"read:", buffer, 0, size);
  }
}

}  // namespace Plix10::Ports
