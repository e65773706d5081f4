// The cashier registered with "B1": the name and taxpayer number as they
// arrived (CP866 bytes), and how many logins the register accepted.
#pragma once

#include <vector>

#include "tools/p5sim/register.h"

namespace P5Sim {

struct CashierRecord {
  Bytes name;
  Bytes vatin;
  int logins = 0;
};

}  // namespace P5Sim
