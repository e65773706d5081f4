// What the driver knows of a fiscal tag, and a tag's raw value bytes handed
// back as the byte-array kind whose getters decode them as the tag means.
#pragma once

#include "driver/params/properties.h"

namespace Plix10::FiscalPrinter {

// Reads LIBPLIX_PARAM_TAG_NUMBER; appends the tag's name, type, complex and
// repeatable flags. A number the table does not know gets the default row.
void tagInfo(const Utils::Properties& input, Utils::Properties& output);

// Reads LIBPLIX_PARAM_TAG_VALUE and LIBPLIX_PARAM_TAG_TYPE; appends
// LIBPLIX_PARAM_TAG_VALUE with the same bytes, a VLN sum for the VLN type and
// a fiscal-storage array for every other code.
void utilConvertTagValue(const Utils::Properties& input, Utils::Properties& output);

}  // namespace Plix10::FiscalPrinter
