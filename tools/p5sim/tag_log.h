// The fiscal tags written into the open document ("aA": kind and TLV
// record) and into the sales notice ("bS": "0" and the record), in order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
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
  // Fault: "aA" of these tags is refused with the register's code, as a
  // register refuses a value too long or a tag the document may not carry.
  std::map<uint16_t, uint16_t> refusedDocumentTags;

  std::optional<uint16_t> refusalOf(const Bytes& tlv) const {
    if (tlv.size() < 2) return std::nullopt;
    const auto found = refusedDocumentTags.find(static_cast<uint16_t>(tlv[0] | (tlv[1] << 8)));
    if (found == refusedDocumentTags.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace P5Sim
