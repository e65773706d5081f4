// The handle's parameter lists: setters append to the input or user list,
// getters read the output list through each value's own conversions.
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "driver/capi/capi_frame.h"
#include "driver/capi/libplix10.h"
#include "driver/params/array_property.h"
#include "driver/params/property.h"
#include "driver/utils/string_utils.h"
#include "driver/utils/time_utils.h"

namespace Plix10::CApi {
namespace {

using Utils::Property;

// The three lists map onto two flags in setParam: Printable gives printable and not user,
// NonPrintable gives neither, and User gives both, so a value set as User is also marked
// printable.
enum class Target { Printable, NonPrintable, User };

// Appends the value that `make` builds (from printable and user flags).
template <typename Make>
void setParam(libplix_handle handle, Target target, Make&& make) noexcept {
  // The LabelScope is built outside the guarded call, so this outer try catches what its
  // constructor may throw. An exception that got past it would end the process, because the
  // function is noexcept.
  try {
    LabelScope scope(handle);
    guardedVoid(handle, [&] {
      FiscalPrinterHandle* live = checkHandle(scope);
      const bool printable = target != Target::NonPrintable;
      const bool user = target == Target::User;
      // The value is built after the handle check and inside the guarded body, so an exception
      // from `make`, such as error 6 for a null text, is treated like any other failure of the
      // call and nothing is appended.
      std::unique_ptr<Property> value = make(printable, user);
      if (user) {
        // The add methods take a raw pointer, so release() gives up ownership here. Keeping the
        // unique_ptr's hold would destroy the value while the list still points to it.
        live->addUserProperty(value.release());
      } else {
        live->addInputProperty(value.release());
      }
    });
  } catch (...) {
  }
}

// Reads the output value of `id` with `read`; `absent` when there is none or
// on failure.
template <typename Result, typename Read>
Result getParam(libplix_handle handle, int id, Result absent, Read&& read) noexcept {
  try {
    LabelScope scope(handle);
    // `absent` serves twice: guarded gets it as the result of a failed call, and the lambda
    // returns it when the output list has no such id. The return value alone therefore does not
    // tell the two cases apart.
    return guarded(handle, absent, [&] {
      const Property* value = checkHandle(scope)->getOutputProperty(id);
      return value == nullptr ? absent : read(*value);
    });
  } catch (...) {
    return absent;
  }
}

// Turns calendar fields into seconds, with the month counted from 1. For 2023 and month 14, months
// is 13, so years becomes 123 + 1 = 124 and months 1, which is February 2024.
time_t dateTimeSeconds(int year, int month, int day, int hour, int minute, int second) {
  // The caller's numbers may be anything: months are carried into years and
  // the year offset is taken in 64 bits, so that no field overflows on the
  // way. A year the broken-down time cannot hold gives the conversion's own
  // failure value.
  int64_t months = int64_t{month} - 1;
  int64_t years = int64_t{year} - 1900 + months / 12;
  months %= 12;
  // Division truncates towards zero, so a negative month leaves a negative remainder. Month 0
  // gives months -1 and carries no year; adding 12 makes it 11 and the year drops by one, which is
  // December of the year before.
  if (months < 0) {
    months += 12;
    --years;
  }
  // tm_year is an int, and a year near the lowest int falls below its range once 1900 is taken
  // off, so the range is checked before the narrowing cast.
  if (years < std::numeric_limits<int>::min() || years > std::numeric_limits<int>::max()) return time_t{-1};
  struct tm fields = {};
  fields.tm_year = static_cast<int>(years);
  fields.tm_mon = static_cast<int>(months);
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = 0;
  return Utils::TimeUtils::tmToTime(fields);
}

// Stops a null text before a wstring is built from it, which would be undefined behaviour. It must
// be called inside the guarded body, as the string setters do through their lambda.
std::wstring requireText(const wchar_t* value) {
  if (value == nullptr) throw Utils::Exception(6, L"");
  return value;
}

// A size of zero or less makes an empty array and the pointer may then be null. Only a positive
// size with a null pointer is refused, with error 6.
std::unique_ptr<Property> makeBytes(int id, const unsigned char* value, int size, bool printable, bool user) {
  if (size > 0 && value == nullptr) throw Utils::Exception(6, L"");
  return std::make_unique<Utils::ArrayProperty>(id, value, size > 0 ? size : 0, printable, user);
}

}  // namespace
}  // namespace Plix10::CApi

using namespace Plix10::CApi;  // NOLINT: this unit defines the C functions only
using Plix10::Utils::ArrayProperty;
using Plix10::Utils::BoolProperty;
using Plix10::Utils::DateTimeProperty;
using Plix10::Utils::DoubleProperty;
using Plix10::Utils::IntegerProperty;
using Plix10::Utils::Property;
using Plix10::Utils::StringProperty;

// The three flavours of each setter differ only in the target list.
#define PLIX_SETTERS(kind, signature, make)                                                               \
  void libplix_set_param_##kind signature { setParam(handle, Target::Printable, make); }                  \
  void libplix_set_non_printable_param_##kind signature { setParam(handle, Target::NonPrintable, make); } \
  void libplix_set_user_param_##kind signature { setParam(handle, Target::User, make); }

// Each lambda captures the setter's arguments by reference, which holds because setParam runs it
// before the setter returns. The macro body uses the name `handle`, so each signature must have
// it. Commas in a lambda must stand inside parentheses, since braces do not shield macro
// arguments.
PLIX_SETTERS(bool, (libplix_handle handle, int param_id, int value), [&](bool printable, bool user) {
  return std::unique_ptr<Property>(std::make_unique<BoolProperty>(param_id, value != 0, printable, user));
})
PLIX_SETTERS(int, (libplix_handle handle, int param_id, unsigned int value), [&](bool printable, bool user) {
  return std::unique_ptr<Property>(std::make_unique<IntegerProperty>(param_id, value, printable, user));
})
PLIX_SETTERS(double, (libplix_handle handle, int param_id, double value), [&](bool printable, bool user) {
  return std::unique_ptr<Property>(std::make_unique<DoubleProperty>(param_id, value, printable, user));
})
PLIX_SETTERS(str, (libplix_handle handle, int param_id, const wchar_t* value), [&](bool printable, bool user) {
  return std::unique_ptr<Property>(std::make_unique<StringProperty>(param_id, requireText(value), printable, user));
})
PLIX_SETTERS(datetime,
             (libplix_handle handle, int param_id, int year, int month, int day, int hour, int minute, int second),
             [&](bool printable, bool user) {
               // The conversion happens inside the lambda, so it runs only after the handle check
               // and under the same guard.
               const time_t seconds = dateTimeSeconds(year, month, day, hour, minute, second);
               return std::unique_ptr<Property>(std::make_unique<DateTimeProperty>(param_id, seconds, printable, user));
             })
PLIX_SETTERS(bytearray, (libplix_handle handle, int param_id, const unsigned char* value, int size),
             [&](bool printable, bool user) { return makeBytes(param_id, value, size, printable, user); })

#undef PLIX_SETTERS

int libplix_get_param_bool(libplix_handle handle, int param_id) {
  // A result of 0 can mean false, no value or a failed call; libplix_is_param_available tells
  // whether the value exists.
  return getParam(handle, param_id, 0, [](const Property& value) { return value.asBool() ? 1 : 0; });
}

unsigned int libplix_get_param_int(libplix_handle handle, int param_id) {
  return getParam(handle, param_id, 0u, [](const Property& value) { return value.asInteger(); });
}

double libplix_get_param_double(libplix_handle handle, int param_id) {
  return getParam(handle, param_id, 0.0, [](const Property& value) { return value.asDouble(); });
}

int libplix_get_param_str(libplix_handle handle, int param_id, wchar_t* value, int size) {
  return getParam(handle, param_id, 0, [&](const Property& stored) {
    // A null buffer is passed on with size 0 whatever size the caller gave, so the copy is never
    // told that a null pointer has room.
    return Plix10::Utils::StringUtils::wstringToBuff(stored.asString(), value, value == nullptr ? 0 : size);
  });
}

int libplix_get_param_bytearray(libplix_handle handle, int param_id, unsigned char* value, int size) {
  // A null buffer counts as size 0 here too. Callers can ask that way first to learn the length
  // and then call again with a buffer of that length.
  return getParam(handle, param_id, 0,
                  [&](const Property& stored) { return stored.asArray(value, value == nullptr ? 0 : size); });
}

void libplix_get_param_datetime(libplix_handle handle, int param_id, int* year, int* month, int* day, int* hour,
                                int* minute, int* second) {
  try {
    LabelScope scope(handle);
    guardedVoid(handle, [&] {
      const Property* stored = checkHandle(scope)->getOutputProperty(param_id);
      // A missing value is read as 0 seconds, so the caller's fields are then filled with the
      // start of the epoch and not left as they were.
      const time_t seconds = stored == nullptr ? 0 : stored->asTime_t();
      bool ok = false;
      const struct tm fields = Plix10::Utils::TimeUtils::timeToTm(seconds, &ok);
      // When the conversion fails, the caller's variables keep their old contents.
      if (!ok) return;
      // Each pointer may be null when the caller does not want that field. The year is counted
      // from 1900 and the month from 0 in `tm`, hence the two offsets.
      if (year) *year = fields.tm_year + 1900;
      if (month) *month = fields.tm_mon + 1;
      if (day) *day = fields.tm_mday;
      if (hour) *hour = fields.tm_hour;
      if (minute) *minute = fields.tm_min;
      if (second) *second = fields.tm_sec;
    });
  } catch (...) {
  }
}

// Clears the stored error and the input list and returns 0, or -1 on failure. The output list is
// not reset here.
int libplix_reset_params(libplix_handle handle) {
  try {
    LabelScope scope(handle);
    return guarded(handle, -1, [&] {
      __log_api(handle, "libplix_reset_params", L"");
      FiscalPrinterHandle* live = checkHandle(scope);
      live->resetError();
      live->resetInputProperties();
      return 0;
    });
  } catch (...) {
    return -1;
  }
}

// Looks in the output list, not among the values the caller has set. It gives 1 when the id is
// there, 0 when it is not and -1 when the call fails.
int libplix_is_param_available(libplix_handle handle, int param_id) {
  try {
    LabelScope scope(handle);
    return guarded(handle, -1, [&] { return checkHandle(scope)->outputProperties().isExists(param_id) ? 1 : 0; });
  } catch (...) {
    return -1;
  }
}
