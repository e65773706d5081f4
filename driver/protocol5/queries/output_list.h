// Appending the results of a device query: every value is printable and
// none is a user value.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "driver/params/array_property.h"
#include "driver/params/properties.h"
#include "driver/params/property.h"

namespace Plix10::FiscalPrinter::Quen {

// The list takes ownership of the new property through the unique_ptr. The value is unsigned, so a
// caller's -1 arrives as 4294967295.
inline void putInteger(Utils::Properties& out, int id, uint32_t value) {
  out.append(std::make_unique<Utils::IntegerProperty>(id, value, true, false));
}
inline void putDouble(Utils::Properties& out, int id, double value) {
  out.append(std::make_unique<Utils::DoubleProperty>(id, value, true, false));
}
// The helper's name, not the argument, fixes the stored type: true given to putInteger becomes the
// integer 1, while here it stays a bool.
inline void putBool(Utils::Properties& out, int id, bool value) {
  out.append(std::make_unique<Utils::BoolProperty>(id, value, true, false));
}
inline void putString(Utils::Properties& out, int id, const std::wstring& value) {
  out.append(std::make_unique<Utils::StringProperty>(id, value, true, false));
}
// Takes a time_t; the same number given to putInteger would be stored as an integer, not a
// date-time.
inline void putDateTime(Utils::Properties& out, int id, time_t value) {
  out.append(std::make_unique<Utils::DateTimeProperty>(id, value, true, false));
}
inline void putBytes(Utils::Properties& out, int id, const Utils::CmdBuf& value) {
  out.append(std::make_unique<Utils::ArrayProperty>(id, value, true, false));
}

}  // namespace Plix10::FiscalPrinter::Quen
