/*
 * Reads decimal numbers from the register's answers without overflowing an int: readDecimal gives
 * up at the caller's limit, and its two callers turn such a number into "no size" (0) or "not
 * running".
 */
#include "driver/protocol5/link/register_numbers.h"

#include <climits>

namespace Plix10::FiscalPrinter::Quen {

DecimalField readDecimal(const Bytes& bytes, size_t from, int limit) {
  DecimalField field;
  field.end = from;
  for (; field.end < bytes.size(); ++field.end) {
    const unsigned char byte = bytes[field.end];
    if (byte < '0' || byte > '9') break;
    const int digit = byte - '0';
    // Tested before multiplying. With limit 65535 and value 6553, digit 5 passes, as (65535 - 5) /
    // 10 is 6553, but digit 6 gives 6552 and is refused. A digit above the limit needs its own
    // test, because (5 - 7) / 10 truncates to 0.
    if (digit > limit || field.value > (limit - digit) / 10) {
      field.value = 0;
      field.fits = false;
      return field;
    }
    field.value = field.value * 10 + digit;
  }
  return field;
}

int packetSizeOfAnswer(const Bytes& answer) {
  const DecimalField size = readDecimal(answer, 0, kLargestPacketSize);
  // The end test comes first, so the index stays within the answer.
  const bool endsWell = size.end == answer.size() || answer[size.end] == ';';
  if (!size.fits || size.end == 0 || !endsWell) return 0;
  return size.value;
}

bool reportsRunning(const Bytes& statusAnswer) {
  if (statusAnswer.size() < 3 || statusAnswer[2] == ';') return false;
  const DecimalField status = readDecimal(statusAnswer, 2, INT_MAX);
  return status.fits && (status.value & 2) != 0;
}

}  // namespace Plix10::FiscalPrinter::Quen
