// The three Windows calls the add-in's Windows answers stand on, each behind
// a narrow seam: the registry value that names the driver's install folder,
// the calling thread's language, and the user's application-data folder.
// Their Windows implementations come with a Windows build; tests use fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Quen::Component1C::Windows {

class RegistrySeam {
 public:
  enum class Status { Ok, MoreData, Failed };

  virtual ~RegistrySeam() = default;
  // Opens the driver's key for reading; false when it cannot be opened.
  virtual bool openDriverKey() = 0;
  // Reads the install-folder value into buffer, whose room *bytes gives.
  // Ok: *bytes is what was written (a terminator may or may not be among
  // it). MoreData: *bytes is the size the value needs.
  virtual Status readInstallDir(void* buffer, uint32_t* bytes) = 0;
  virtual void closeDriverKey() = 0;
};

class LocaleSeam {
 public:
  virtual ~LocaleSeam() = default;
  // The C run time's locale for all categories; the outcome is not needed.
  virtual void setRuntimeLocale(const std::wstring& name) = 0;
  // The thread locale's identifier.
  virtual uint32_t threadLocale() = 0;
};

class AppDataSeam {
 public:
  virtual ~AppDataSeam() = default;
  // The user's application-data folder, as the system writes it into a
  // zero-filled buffer of 260 characters; nothing when the system fails.
  virtual std::optional<std::wstring> applicationDataFolder() = 0;
};

}  // namespace Quen::Component1C::Windows
