// The value of an input id that may come more than once: the last counts.
#pragma once

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter::Quen {

inline const Utils::Property* lastOf(const Utils::Properties& in, int id) {
  const Utils::Property* found = nullptr;
  for (const Utils::Property* value : in) {
    if (value->id() == id) found = value;
  }
  return found;
}

}  // namespace Plix10::FiscalPrinter::Quen
