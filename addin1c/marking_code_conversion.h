// An accepted marking code of the register as a position's "imcParams": the
// code, its planned status and processing mode, and the check result the
// driver reported for it.
#pragma once
#include <string>

#include <json/json.h>

#include "addin1c/marking_codes.h"

namespace Quen::Component1C::FiscalPrinter {

// fractionalQuantity: "numerator/denominator" of the position, or empty.
Json::Value markingCodeToJson(const Marking::MarkingCodes::MarkingItem& item, const std::string& fractionalQuantity);

}  // namespace Quen::Component1C::FiscalPrinter
