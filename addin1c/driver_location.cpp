/*
 * Derives the driver's folder from an environment variable.
 */
#include "addin1c/driver_location.h"

#include "addin1c/string_utils.h"

namespace Quen::Component1C::FiscalPrinter {

std::wstring driverInstallFolder() { return Utils::getenv(L"PLIX10_INSTALL_DIR"); }

std::wstring mainDriverPath() {
  std::wstring folder = driverInstallFolder();
  // Appending to an empty folder would give "/lib", an absolute path.
  return folder.empty() ? std::wstring() : folder + L"/lib";
}

}  // namespace Quen::Component1C::FiscalPrinter
