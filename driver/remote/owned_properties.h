// A parameter list that frees its values when it goes out of scope: the
// device's own lists for start-up queries and script loads.
#pragma once

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter::Remote {

struct OwnedProperties : Utils::Properties {
  OwnedProperties() = default;
  OwnedProperties(const OwnedProperties&) = delete;
  OwnedProperties& operator=(const OwnedProperties&) = delete;
  ~OwnedProperties() { reset(); }
};

}  // namespace Plix10::FiscalPrinter::Remote
