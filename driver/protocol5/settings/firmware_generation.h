// The firmware generation named by the "ver" member of the firmware's JSON
// description: feature bits (bit 1 adds the time zone to the sales notice).
#pragma once

#include <cstdint>

#include <json/value.h>

namespace Plix10::FiscalPrinter::Quen {

// 0 without a description, without "ver", or with a "ver" that is not a
// non-negative whole number (that case is logged as a warning); never
// throws.
uint32_t firmwareGenerationOf(const Json::Value& config);

}  // namespace Plix10::FiscalPrinter::Quen
