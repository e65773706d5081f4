// The fiscal tags written into the open document ("aA": kind and TLV
// record) and into the sales notice ("bS": "0" and the record), in order.
#pragma once

#include <vector>

#include "tools/p5sim/register.h"

namespace P5Sim {

struct TagRecord {
  Bytes kind;
  Bytes tlv;
};

struct TagLog {
  std::vector<TagRecord> document;
  std::vector<TagRecord> salesNotice;
};

}  // namespace P5Sim
