/*
 * Cuts the reported folder at its first zero character, then appends the add-in's own subfolder.
 */
#include "addin1c/windows/app_data_home.h"

namespace Quen::Component1C::Windows {

std::wstring homeDirectoryFromAppData(AppDataSeam& appData) {
  std::optional<std::wstring> folder = appData.applicationDataFolder();
  if (!folder) return {};
  // Without c_str() the suffix would land behind the buffer's zero padding.
  return std::wstring(folder->c_str()) + L"\\Quen\\vkd10\\";
}

}  // namespace Quen::Component1C::Windows
