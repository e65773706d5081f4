// The reflection call's dispatcher lives in the C interface layer, above the
// device frame: it needs the exported functions. The C interface binds it
// here when its first handle is made; until then a reflection call answers
// error 11, as an operation of a layer that is not part of the build does.
#pragma once

#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter {

// Carries out one serialised method call on the handle and writes the
// answer; throws Utils::Exception, possibly after the answer is written.
using ReflectionCallHandler = void (*)(void* handle, const Utils::CmdBuf& request, Utils::CmdBuf& answer);

void setReflectionCallHandler(ReflectionCallHandler handler);
ReflectionCallHandler reflectionCallHandler();

}  // namespace Plix10::FiscalPrinter
