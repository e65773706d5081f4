// The fiscal tags that travel with a check: planned status, quantity,
// measure, processing mode and fractional quantity, in the storage's order.
// What the caller gave is also kept in the code's record.
#pragma once

#include <vector>

#include "driver/frame/marking_table.h"
#include "driver/params/properties.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter::Quen {

// Fails with 412 for a measure above 255 and with 17 for a fractional
// quantity that is not "n/d" with 0 < n < d.
std::vector<Utils::TLV> buildMarkingCheckTags(const Utils::Properties& in, uint8_t plannedStatus,
                                              uint8_t processingMode, MarkingCode& record);

}  // namespace Plix10::FiscalPrinter::Quen
