// The component's choice of Russian interface texts when the host names its
// locale. Here any locale name selects Russian and none keeps the choice;
// the Windows rule, which asks the thread's language, is in windows/.
#pragma once

#include "addin1c/nativeapi/types.h"

namespace Quen::Component1C::FiscalPrinter {

bool russianAfterSetLocale(bool russianNow, const WCHAR_T* locale);

}  // namespace Quen::Component1C::FiscalPrinter
