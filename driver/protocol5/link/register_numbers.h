// Decimal numbers in the register's task-status answers: the packet size of
// a channel and the running flag of a command. The digits come from outside
// and are read only as far as they fit, so that a long or hostile number
// cannot wrap into a negative size or a false "still running".
#pragma once

#include <cstddef>

#include "driver/protocol5/link/transport.h"

namespace Plix10::FiscalPrinter::Quen {

// A frame's length field has 16 bits: a channel that claims more could only
// be sent frames whose length wraps.
constexpr int kLargestPacketSize = 0xFFFF;

struct DecimalField {
  int value = 0;     // the number the digits make; 0 when they make none that fits
  size_t end = 0;    // index of the first byte after the digits
  bool fits = true;  // false: the digits name a number above the limit
};

// The digits of `bytes` from `from` up to the first byte that is not a
// digit, as long as their number stays within `limit` (not negative).
DecimalField readDecimal(const Bytes& bytes, size_t from, int limit);

// The size a packet-size answer names ("512;": digits up to ';' or the end),
// or 0 when it names none: no digits, other bytes among them, 0, or more
// than a frame can carry. The caller keeps its default then.
int packetSizeOfAnswer(const Bytes& answer);

// Whether a task-status answer (its application id removed) reports the
// command as still running: bit value 2 of the number from its third byte.
// A number too long to read says nothing, as a missing one.
bool reportsRunning(const Bytes& statusAnswer);

}  // namespace Plix10::FiscalPrinter::Quen
