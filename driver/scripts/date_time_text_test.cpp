#include "driver/scripts/date_time_text.h"

#include <string>

#include <gtest/gtest.h>

#include "driver/scripts/zone_scope_test_util.h"

namespace Plix10::FiscalPrinter::Tasks {
namespace {

using Plix10::Testing::ZoneScope;

TEST(DoGetDateTime, LocalTimeWithTheHostOffsetInWholeMinutes) {
  struct Case {
    const char* zone;  // POSIX form: the offset west of UTC, no daylight saving
    const wchar_t* suffix;
  };
  const Case cases[] = {
      {"UTC0", L"+00:00"},
      {"MSK-3", L"+03:00"},
      {"EST5", L"-05:00"},
      {"IST-5:30", L"+05:30"},
      {"NST3:30", L"-03:30"},
      {"NPT-5:45", L"+05:45"},
      {"LMT-2:30:17", L"+02:30"},  // seconds of the offset are
                                   // dropped
      {"XXX0:00:30", L"+00:00"},   // under a minute west: no "-00:00"
  };
  struct tm fields {};
  fields.tm_year = 2024 - 1900;
  fields.tm_mon = 1;
  fields.tm_mday = 29;
  fields.tm_hour = 23;
  fields.tm_min = 5;
  fields.tm_sec = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ZoneScope zone(c.zone);
    EXPECT_EQ(doGetDateTime(fields), std::wstring(L"2024-02-29T23:05:09") + c.suffix);
  }
}

}  // namespace
}  // namespace Plix10::FiscalPrinter::Tasks
