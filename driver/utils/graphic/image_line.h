// The buffer in which one row of a picture is handed to the protocol layer:
// one byte per column, 1 for a dot.
#pragma once

#include "driver/utils/cmd_buf.h"

namespace Plix10::Utils::Graphic {

using ImageLine = Plix10::Utils::CmdBuf;

}  // namespace Plix10::Utils::Graphic
