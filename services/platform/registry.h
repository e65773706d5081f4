// Reading the Windows registry: keys, values and sub-key names. Linux has no
// registry, so its reader finds no key; the components that read the
// registry say what stands in for it there.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/platform/error.h"

namespace Plix10::Services {

// The error of a missing key or value, as Windows words it; one fixed object.
const Error& registryNotFound();

class RegistryReader {
 public:
  virtual ~RegistryReader() = default;
  // key is the full path ("HKEY_LOCAL_MACHINE\\SOFTWARE\\...").
  virtual Result<std::string> stringValue(const std::string& key, const std::string& name) const = 0;
  virtual Result<uint64_t> integerValue(const std::string& key, const std::string& name) const = 0;
  virtual Result<std::vector<std::string>> subKeyNames(const std::string& key) const = 0;
};

std::shared_ptr<RegistryReader> systemRegistry();

// An in-memory registry for tests.
class FakeRegistry : public RegistryReader {
 public:
  void setString(const std::string& key, const std::string& name, std::string value);
  void setInteger(const std::string& key, const std::string& name, uint64_t value);
  // Makes the key (and its parents) exist without values.
  void addKey(const std::string& key);

  Result<std::string> stringValue(const std::string& key, const std::string& name) const override;
  Result<uint64_t> integerValue(const std::string& key, const std::string& name) const override;
  Result<std::vector<std::string>> subKeyNames(const std::string& key) const override;

 private:
  struct Key {
    std::map<std::string, std::string> strings;
    std::map<std::string, uint64_t> integers;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Key> keys_;
};

}  // namespace Plix10::Services
