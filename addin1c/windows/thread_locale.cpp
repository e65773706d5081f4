#include "addin1c/windows/thread_locale.h"

#include "addin1c/text_conversions.h"

namespace Quen::Component1C::Windows {

bool russianAfterSetLocale(LocaleSeam& locale, bool russianNow, const WCHAR_T* name) {
  if (!name) return russianNow;
  locale.setRuntimeLocale(Utils::shortToWstr(name, 0));
  // The primary language is the low ten bits of the locale identifier.
  return (locale.threadLocale() & 0x3FF) == kRussianPrimaryLanguage;
}

}  // namespace Quen::Component1C::Windows
