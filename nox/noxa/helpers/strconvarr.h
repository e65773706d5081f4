// Decimal texts to numbers, a list at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/platform/error.h"

namespace Nox::Helpers {

// Each text as a signed decimal integer, in order; the first that fails
// gives its conversion error ("strconv.Atoi: parsing \"x\": invalid
// syntax", or "value out of range") and no list.
Plix10::Services::Result<std::vector<int64_t>> Atoi(const std::vector<std::string>& texts);

}  // namespace Nox::Helpers
