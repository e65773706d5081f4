// The add-in's home folder on Windows: "Quen\vkd10\" in the user's
// application data, or empty when the system names no such folder.
#pragma once

#include <string>

#include "addin1c/windows/windows_seams.h"

namespace Quen::Component1C::Windows {

std::wstring homeDirectoryFromAppData(AppDataSeam& appData);

}  // namespace Quen::Component1C::Windows
