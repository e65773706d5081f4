// Versions of the parts that a firmware container file carries. The file is
// a plain sequence of checksummed blocks; this reads it whole, checks every
// block and reports what it found, without the register.
#pragma once

#include <cstdint>
#include <string>

#include "driver/params/properties.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter {

// "%d.%d.%d" of the top byte, the 16-bit middle field and the low byte.
std::wstring numberToVersionP5(uint32_t version);

// The versions found in a container already read into memory, in the order
// of the output parameters; an absent part has `present` false.
struct ContainerVersions {
  struct Part {
    bool present = false;
    std::wstring text;
  };
  Part firmware;
  Part configuration;
  Part bootloader;
  Part scripts;
  Part directBoot;
};

// Checks every block of the container bytes; a broken container is error
// 223 with the reason.
ContainerVersions readContainerVersions(const Utils::CmdBuf& container);

// Reads the file named by LIBPLIX_PARAM_FILENAME and appends one text
// parameter per part it carries; nothing when it fails.
void utilContainerVersions(const Utils::Properties& input, Utils::Properties& output);

}  // namespace Plix10::FiscalPrinter
