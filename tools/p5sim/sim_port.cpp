/*
 * Passes the driver's opens, writes and reads to the simulated register and adds the port's own
 * faults.
 */
#include "tools/p5sim/sim_port.h"

#include <algorithm>
#include <stdexcept>

namespace P5Sim {

SimPort::SimPort(Register& reg, bool integrity)
    : AbstractPort(integrity ? LIBPLIX_PORT_TCPIP : LIBPLIX_PORT_COM), register_(reg), integrity_(integrity) {}

void SimPort::open() {
  ++opens_;
  // A failed attempt counts in opens_ too and uses up one planned failure.
  if (failingOpens_ > 0) {
    --failingOpens_;
    throw std::runtime_error("simulated open failure");
  }
  register_.reconnect();
  opened_ = true;
}

int SimPort::write(const unsigned char* data, int size) {
  // The planned failure is tested last, so a closed port or dropped register does not use it up.
  if (!opened_ || register_.dropped() || failWrite_.exchange(false)) return -1;
  const int chunk = maxWriteChunk_ > 0 ? std::min<int>(size, maxWriteChunk_) : size;
  register_.feed(data, static_cast<size_t>(chunk));
  return chunk;
}

int SimPort::read(unsigned char* buffer, int size) {
  if (!opened_) return -1;
  return register_.take(buffer, size, timeout(), returnIfNoData());
}

}  // namespace P5Sim
