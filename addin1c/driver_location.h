// Where the add-in finds the driver library on this system. The folder comes
// from PLIX10_INSTALL_DIR, which stands in for the install folder that a
// Windows installation keeps in the registry.
#pragma once

#include <string>

namespace Quen::Component1C::FiscalPrinter {

constexpr const wchar_t* kDriverLibraryName = L"libplix10.so";

// The install folder as configured; empty when unset.
std::wstring driverInstallFolder();

// The folder that holds the driver library: "<install folder>/lib", or empty
// so that the bare library name goes through the dynamic loader's search.
std::wstring mainDriverPath();

}  // namespace Quen::Component1C::FiscalPrinter
