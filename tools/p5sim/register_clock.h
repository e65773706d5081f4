// The register's clock as "A1" answers it: day, month, year, hour, minute
// and second, two digits each. A faulty clock refuses with the register's
// clock error.
#pragma once

#include <string>

#include "tools/p5sim/command_codec.h"

namespace P5Sim {

struct RegisterClock {
  std::string text = "150126103000";  // 15.01.2026 10:30:00
  bool faulty = false;
};

}  // namespace P5Sim
