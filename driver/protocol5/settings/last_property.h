// Device operations read each parameter from its last occurrence in the
// input list: a caller that sets a value twice means the later one.
#pragma once

#include <cstdint>

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter::Quen {

inline const Utils::Property* lastProperty(const Utils::Properties& in, int32_t id) {
  const Utils::Property* found = nullptr;
  for (const Utils::Property* value : in) {
    if (value->id() == id) found = value;
  }
  return found;
}

}  // namespace Plix10::FiscalPrinter::Quen
