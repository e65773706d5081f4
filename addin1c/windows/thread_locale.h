// The component's Windows answer to the host's locale: the interface texts
// follow the thread's language, whatever locale name the host passes.
#pragma once

#include "addin1c/nativeapi/types.h"
#include "addin1c/windows/windows_seams.h"

namespace Quen::Component1C::Windows {

constexpr uint32_t kRussianPrimaryLanguage = 0x19;

// The Russian flag after SetLocale; a null name keeps the current one.
bool russianAfterSetLocale(LocaleSeam& locale, bool russianNow, const WCHAR_T* name);

}  // namespace Quen::Component1C::Windows
