#include "addin1c/windows/driver_folder.h"

#include <vector>

namespace Quen::Component1C::Windows {

namespace {

constexpr uint32_t kFirstReadCharacters = 256;

// The value as read: up to its first terminator, and never past what the
// registry wrote, because a value of exactly the buffer's size, or one
// stored as another type, comes without one.
std::wstring takeValue(const std::vector<wchar_t>& buffer, uint32_t bytesWritten) {
  size_t limit = std::min<size_t>(bytesWritten / sizeof(wchar_t), buffer.size());
  size_t length = 0;
  while (length < limit && buffer[length] != L'\0') ++length;
  return std::wstring(buffer.data(), length);
}

}  // namespace

std::wstring mainDriverPathFromRegistry(RegistrySeam& registry) {
  if (!registry.openDriverKey()) return {};
  // One zeroed character beyond the room offered keeps every read terminated.
  std::vector<wchar_t> buffer(kFirstReadCharacters + 1, L'\0');
  uint32_t bytes = kFirstReadCharacters * sizeof(wchar_t);
  RegistrySeam::Status status = registry.readInstallDir(buffer.data(), &bytes);
  if (status == RegistrySeam::Status::MoreData) {
    uint32_t characters = (bytes + sizeof(wchar_t) - 1) / sizeof(wchar_t);
    buffer.assign(characters + 1, L'\0');
    bytes = characters * static_cast<uint32_t>(sizeof(wchar_t));
    status = registry.readInstallDir(buffer.data(), &bytes);
  }
  if (status != RegistrySeam::Status::Ok) {
    registry.closeDriverKey();
    return {};
  }
  std::wstring folder = takeValue(buffer, bytes);
  registry.closeDriverKey();
  // A folder that ends in a backslash keeps it: "C:\Driver\" gives "C:\Driver\\bin".
  return folder + L"\\bin";
}

}  // namespace Quen::Component1C::Windows
