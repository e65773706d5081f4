// The driver versions the host announced with "!a" on the system channel,
// the 16-byte version record of each announcement in order.
#pragma once

#include <vector>

#include "tools/p5sim/register.h"

namespace P5Sim {

struct DriverVersionLog {
  std::vector<Bytes> announced;
};

}  // namespace P5Sim
