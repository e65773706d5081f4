// The value encoders of the register's journal records: how the fixed-width
// fields of the journal image become fiscal TLV values.
#pragma once

#include <cstdint>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

// A date-time inside a journal record: hour, minute, second, year - 2000,
// month, day.
struct TDateTime {
  uint8_t hour = 0, minute = 0, second = 0, year = 0, month = 0, day = 0;
};

template <typename T>
Utils::CmdBuf toBuffByInt(T value) {
  Utils::CmdBuf out;
  for (size_t i = 0; i < sizeof(T); ++i) {
    const uint8_t byte = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    out.append(&byte, 1);
  }
  return out;
}

// Ten-thousandths of a kopeck to kopecks, as a whole number when it is one.
Utils::CmdBuf toBuffByDouble(uint64_t amount);
// Millionths: six decimal places.
Utils::CmdBuf toBuffByFVLN(uint64_t quantity);
// Seconds since 1970 of the fields taken as UTC, the seconds dropped.
Utils::CmdBuf toBuffByTime(const TDateTime& dateTime);
// A whole number in the least bytes, least significant first.
Utils::CmdBuf wholeNumber(uint64_t value);

}  // namespace Plix10::FiscalPrinter::Quen
