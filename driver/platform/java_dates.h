// java.util.Date from and to calendar fields. The Java date reads and gives
// its fields in the device's local time zone.
#pragma once

#include <jni.h>

namespace Plix10::Utils::Java {

// A new date (local reference), or null: no machine, no class, no constructor.
jobject toDate(int year, int month, int day, int hour, int minute, int second);
jobject toDate(jlong secondsSinceEpoch);
// Fills the non-null fields (month 1-12); a null date fills nothing.
void fromDate(jobject date, int* year, int* month, int* day, int* hour, int* minute, int* second);

}  // namespace Plix10::Utils::Java
