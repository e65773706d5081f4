/*
 * Maps a register refusal to a driver error using nothing but the numbers passed in, so neither
 * function keeps state or talks to the device. One picks the error from the fatal bits; the other
 * combines the command's two characters with the document type and falls back to an invalid-mode
 * error when no rule matches. A caller can try the fatal bits first, since 0 there means that no
 * bit is set.
 */
#include "driver/protocol5/link/status_error_rules.h"

#include <cstring>
#include <iterator>

#include "driver/capi/libplix10.h"

namespace Plix10::FiscalPrinter::Quen {
namespace {

constexpr int kReportInterrupted = 151;
constexpr uint32_t kInterruptedBit = 0x100;

// Driver error by fatal bit; 0 marks a bit with no error of its own.
constexpr int kFatalBitErrors[] = {90, 179, 206, 207, 208, 209, 210, 115, 117, 47, 180, 182, 188, 242, 0, 0, 252};

int interruptedDocumentError(uint32_t type) {
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 12:
    case 13:
    case 14:
    case 15:
      return 177;
    case 5:
      return 175;
    case 6:
      return 32;
    case 7:
    case 16:
      return 173;
    case 8:
      return 174;
    case 11:
      return 176;
    default:
      return kReportInterrupted;
  }
}

bool isItemCommand(uint8_t code1, uint8_t code2) {
  // strchr also finds the terminating null, so without the zero test a second character of 0 would
  // pass as an item command.
  return code1 == 'b' && code2 != 0 && std::strchr("ABCDQRS", code2) != nullptr;
}

}  // namespace

int fatalStatusError(uint32_t fatalStatus) {
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if ((fatalStatus & (1u << bit)) == 0) continue;
    // The lowest set bit decides even without an error of its own: 0x4000 | 0x10000 stops at bit
    // 14 and gives the unknown error, not 252. Bits from 17 up lie past the table and end the same
    // way.
    if (bit < std::size(kFatalBitErrors) && kFatalBitErrors[bit] != 0) return kFatalBitErrors[bit];
    return LIBPLIX_ERROR_UNKNOWN;
  }
  return 0;
}

int commandStatusError(uint8_t code1, uint8_t code2, uint32_t documentType) {
  const uint32_t type = documentType & 0xFF;
  const bool open = type != 0;
  if (code1 == 'b' && code2 == '1' && open) return LIBPLIX_ERROR_DENIED_IN_OPENED_RECEIPT;
  if (code1 == 'b' && code2 == '2')
    return open ? LIBPLIX_ERROR_DENIED_IN_OPENED_RECEIPT : LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT;
  if (code1 == 'a' && code2 == '1') {
    // Tested before the interrupted bit, so 0x100, interrupted but with type 0, counts as closed.
    if (!open) return LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT;
    if (documentType & kInterruptedBit) return interruptedDocumentError(type);
  }
  if (isItemCommand(code1, code2) && !open) return LIBPLIX_ERROR_DENIED_IN_CLOSED_RECEIPT;
  return LIBPLIX_ERROR_INVALID_MODE;
}

}  // namespace Plix10::FiscalPrinter::Quen
