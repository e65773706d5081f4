/*
 * Turns journal amounts, quantities and times into TLV value bytes; all of them end in
 * numberToArray, quantities and times by way of wholeNumber.
 */
#include "driver/protocol5/queries/journal_value_encoders.h"

#include <ctime>

#include "driver/params/property.h"
#include "driver/utils/number.h"
#include "driver/utils/time_utils.h"

namespace Plix10::FiscalPrinter::Quen {

Utils::CmdBuf wholeNumber(uint64_t value) {
  return Utils::CmdBuf(Utils::Property::numberToArray(Utils::Number(value), false));
}

Utils::CmdBuf toBuffByDouble(uint64_t amount) {
  const Utils::Number kopecks = Utils::Number::fromDouble(static_cast<double>(amount) / 10000.0);
  return Utils::CmdBuf(Utils::Property::numberToArray(kopecks, false));
}

Utils::CmdBuf toBuffByFVLN(uint64_t quantity) {
  // The places byte leads the number: 1.5 arrives as 1500000 and leaves as 06 60 E3 16.
  const uint8_t places = 6;
  Utils::CmdBuf out(&places, 1);
  out.append(wholeNumber(quantity));
  return out;
}

Utils::CmdBuf toBuffByTime(const TDateTime& dateTime) {
  struct tm fields {};
  // tm_year counts from 1900, so a journal year of 26 becomes 126; tm_mon counts from 0.
  fields.tm_year = 100 + dateTime.year;
  fields.tm_mon = dateTime.month - 1;
  fields.tm_mday = dateTime.day;
  fields.tm_hour = dateTime.hour;
  fields.tm_min = dateTime.minute;
  fields.tm_sec = 0;
  return wholeNumber(static_cast<uint64_t>(Utils::TimeUtils::tmToTime(fields)));
}

}  // namespace Plix10::FiscalPrinter::Quen
