// The driver's "bin" folder as a Windows installation records it.
#pragma once

#include <string>

#include "addin1c/windows/windows_seams.h"

namespace Quen::Component1C::Windows {

// The install folder followed by "\bin"; empty when the registry names none.
std::wstring mainDriverPathFromRegistry(RegistrySeam& registry);

}  // namespace Quen::Component1C::Windows
