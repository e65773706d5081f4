// Protection of the secret values of the settings file (the cloud password
// and token): AES-256-GCM under a machine key that every Trevo service on
// the machine reads, the Linux stand-in for the system's machine-wide
// protection. A protected value reads "enc:v1:" + base64(nonce, ciphertext,
// tag); a value without a known prefix is clear text from an older file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Trevo::Settings {

inline constexpr std::string_view kProtectedPrefix = "enc:v1:";

class ValueProtection {
 public:
  // The key file beside a settings file.
  static std::filesystem::path keyFileFor(const std::filesystem::path& settingsFile);

  explicit ValueProtection(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

  // Seals a clear value, making the key (mode 0600) on first use. The
  // empty value stays empty: there is nothing to hide.
  Plix10::Services::Result<std::string> protect(std::string_view clear) const;
  // Opens a stored value; clear text from an older file passes unchanged.
  Plix10::Services::Result<std::string> reveal(std::string_view stored) const;

 private:
  Plix10::Services::Result<std::string> readKey(bool create) const;
  std::filesystem::path keyFile_;
};

}  // namespace Trevo::Settings
