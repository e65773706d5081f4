// The input parameters the picture operations share, read from their last
// occurrence in the input list.
#pragma once

#include <cstdint>

#include "driver/capi/libplix10.h"
#include "driver/protocol5/settings/last_property.h"
#include "driver/utils/exception.h"

namespace Plix10::FiscalPrinter::Quen {

inline const Utils::Property& requiredParameter(const Utils::Properties& in, int id) {
  const Utils::Property* value = lastProperty(in, id);
  if (value == nullptr) throw Utils::NoRequiredParamException(id);
  return *value;
}

// Signed: a margin or alignment below 0 must be seen as such.
inline int64_t signedParameter(const Utils::Properties& in, int id, int64_t defaultValue) {
  const Utils::Property* value = lastProperty(in, id);
  return value ? static_cast<int32_t>(value->asInteger()) : defaultValue;
}

inline double scaleParameter(const Utils::Properties& in) {
  const Utils::Property* value = lastProperty(in, LIBPLIX_PARAM_SCALE_PERCENT);
  return value ? value->asDouble() : 100.0;
}

}  // namespace Plix10::FiscalPrinter::Quen
