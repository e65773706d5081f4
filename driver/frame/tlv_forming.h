// Packing the fiscal tags a caller set as parameters into TLV records: the
// value of a structured tag built from its member tags.
#pragma once

#include "driver/params/properties.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter {

// Every parameter with an id up to 65535 becomes one record, in list order;
// texts are written in `attributesEncoding`. Empty values are left out
// unless LIBPLIX_PARAM_IGNORE_EMPTY is false. Appends LIBPLIX_PARAM_TAG_VALUE.
void formTLV(const Utils::Properties& input, Utils::Properties& output, Utils::Encodings::Encoding attributesEncoding);

}  // namespace Plix10::FiscalPrinter
