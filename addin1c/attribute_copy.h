// One attribute of a 1C element into one member of a task object, as the
// block converters copy texts: as they stand, left out when empty.
#pragma once
#include <json/json.h>

#include "addin1c/value_conversions.h"

namespace Quen::Component1C::FiscalPrinter {

inline void copyAttribute(Json::Value& object, const char* member, const tinyxml2::XMLElement* element,
                          const char* attribute) {
  setJsonValue(object, member, safeAttribute(element, attribute, ""));
}

}  // namespace Quen::Component1C::FiscalPrinter
