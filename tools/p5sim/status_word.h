// The register's status word, the answer of "01": fatal-error bits, state
// flags, the open document and the operations it accepts now, and the
// fifth field that newer firmware adds.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/p5sim/register.h"

namespace P5Sim {

namespace StatusFlag {
constexpr uint32_t kOperatorRegistered = 0x01;
constexpr uint32_t kFiscal = 0x02;
constexpr uint32_t kShiftOpen = 0x04;
constexpr uint32_t kShiftExpired = 0x08;
constexpr uint32_t kFnNotFiscal = 0x20;
constexpr uint32_t kNoFiscalStorage = 0x40;
}  // namespace StatusFlag

// Bit 8 of the document type: the open document was interrupted.
constexpr uint32_t kDocumentInterrupted = 0x100;

struct StatusWord {
  uint32_t fatal = 0;
  bool operatorRegistered = false;
  bool fiscal = true;
  bool shiftOpen = false;
  bool shiftExpired = false;
  bool fnNotFiscal = false;
  bool noFiscalStorage = false;
  uint32_t otherFlags = 0;  // bits without a name above, sent as they are
  uint32_t documentType = 0;
  uint32_t availableOperations = 0;
  std::optional<uint32_t> extra;

  uint32_t flags() const;
  // Decimal texts: fatal bits, flags, document type, available operations
  // and, when set, the fifth field.
  std::vector<Bytes> fields() const;
};

}  // namespace P5Sim
