// The goods nomenclature code (the bytes of tag 1162) from the kind of goods,
// the GTIN and the serial number.
#pragma once

#include "driver/params/properties.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter {

// Reads LIBPLIX_PARAM_NOMENCLATURE_TYPE, LIBPLIX_PARAM_SERIAL_NUMBER and, for
// the GTIN kinds, LIBPLIX_PARAM_GTIN; appends LIBPLIX_PARAM_TAG_VALUE.
void formNomenclature(const Utils::Properties& input, Utils::Properties& output);

}  // namespace Plix10::FiscalPrinter
