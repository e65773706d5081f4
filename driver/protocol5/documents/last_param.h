// The value of an input id that may come more than once: the last counts.
#pragma once

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter::Quen {

inline const Utils::Property* lastOf(const Utils::Properties& in, int id) { return in.getLast(id); }

}  // namespace Plix10::FiscalPrinter::Quen
