// Reading the input list of a device operation: the last value with an id
// counts, and a missing required value is error 8 naming the parameter.
#pragma once

#include <cstdint>

#include "driver/params/properties.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter {

// The last value with the id, or null.
inline const Utils::Property* lastParam(const Utils::Properties& input, int32_t id) {
  const Utils::Property* found = nullptr;
  for (const Utils::Property* value : input) {
    if (value->id() == id) found = value;
  }
  return found;
}

inline const Utils::Property& requiredParam(const Utils::Properties& input, int32_t id) {
  const Utils::Property* value = lastParam(input, id);
  if (!value) throw Utils::NoRequiredParamException(id);
  return *value;
}

}  // namespace Plix10::FiscalPrinter
