// The log form of a remote-connection body: JSON text with every secret
// shown empty.
#pragma once

#include <string>

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Remote {

// The body as text (passwords masked as the C interface masks them); with
// `hideSettingValue` also the value of every setting-value parameter.
std::wstring bodyLogText(const Utils::CmdBuf& body, bool hideSettingValue);

}  // namespace Plix10::FiscalPrinter::Remote
