// Reading a known number of bytes from a port whose reads may come short.
#pragma once

#include <cstddef>

#include "driver/ports/abstract_port.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::Ports {

// Up to `size` bytes; fewer when the port's wait ends or the peer goes.
inline Utils::CmdBuf readUpTo(AbstractPort& port, size_t size) {
  Utils::CmdBuf bytes(static_cast<int>(size));
  size_t received = 0;
  while (received < size) {
    const int got = port.read(bytes.data() + received, static_cast<int>(size - received));
    if (got <= 0) break;
    received += static_cast<size_t>(got);
  }
  bytes.resize(received);
  return bytes;
}

}  // namespace Plix10::Ports
