/*
 * Looks only at whether a name was given, not at its text.
 */
#include "addin1c/locale_rule.h"

namespace Quen::Component1C::FiscalPrinter {

bool russianAfterSetLocale(bool russianNow, const WCHAR_T* locale) { return locale ? true : russianNow; }

}  // namespace Quen::Component1C::FiscalPrinter
