/*
 * Forwards open and close to the owned port, and does nothing when there is none.
 */
#include "driver/protocol5/link/transport.h"

namespace Plix10::FiscalPrinter {

Transport::~Transport() = default;

void Transport::open() {
  if (port_) port_->open();
}

void Transport::close() {
  if (port_) port_->close();
}

void Transport::setPort(Ports::AbstractPort* port) {
  // Resetting to the pointer already held would delete the port and keep it dangling.
  if (port == port_.get()) return;
  port_.reset(port);
}

}  // namespace Plix10::FiscalPrinter
