// A stored fiscal document as the storage answered it: by the extended
// command, whose block begins with a form code, or by the plain one.
#pragma once

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

// Which storage command reads stored documents, learnt on first use.
enum FnDocumentCommand { kFnDocumentCommandUnknown = -1, kFnDocumentCommandShort = 0, kFnDocumentCommandLong = 1 };

struct FnDocumentAnswer {
  bool extended = false;  // block[0] is the form code
  Utils::CmdBuf block;
};

}  // namespace Plix10::FiscalPrinter::Quen
