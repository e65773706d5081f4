// The buffer in which one row of a picture is handed to the protocol layer:
// one byte per column, 1 for a dot.
#pragma once

#include <cstdint>
#include <vector>

namespace Plix10::Utils::Graphic {

using ImageLine = std::vector<uint8_t>;

}  // namespace Plix10::Utils::Graphic
