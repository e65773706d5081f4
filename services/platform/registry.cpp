/*
 * Keeps a registry in memory as a flat map from full key path to that key's values; the hierarchy
 * exists only in the backslashes of the paths. Setters first create the key and its parents, and
 * the readers search the same map under the same mutex. Paths and names match exactly, case
 * included.
 */
#include "services/platform/registry.h"

namespace Plix10::Services {

const Error& registryNotFound() {
  static const Error error = newError("The system cannot find the file specified.");
  return error;
}

void FakeRegistry::addKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Indexing the map creates a missing entry and leaves an existing one alone. For
  // "HKLM\SOFTWARE\App" the loop makes "HKLM" and "HKLM\SOFTWARE", and the line after it the full
  // path.
  for (size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1)) keys_[key.substr(0, at)];
  keys_[key];
}

void FakeRegistry::setString(const std::string& key, const std::string& name, std::string value) {
  // Has to come before the lock, because addKey takes the same mutex and std::mutex is not
  // recursive.
  addKey(key);
  std::lock_guard lock(mutex_);
  keys_[key].strings[name] = std::move(value);
}

void FakeRegistry::setInteger(const std::string& key, const std::string& name, uint64_t value) {
  addKey(key);
  std::lock_guard lock(mutex_);
  keys_[key].integers[name] = value;
}

namespace {

// The member pointer picks the map to search, so a value stored as an integer is not found by a
// string lookup.
template <class Keys, class Values>
auto findValue(const Keys& keys, const std::string& key, const std::string& name, Values Keys::mapped_type::*values)
    -> Result<typename Values::mapped_type> {
  const auto found = keys.find(key);
  if (found == keys.end()) return registryNotFound();
  const auto value = (found->second.*values).find(name);
  if (value == (found->second.*values).end()) return registryNotFound();
  return value->second;
}

}  // namespace

Result<std::string> FakeRegistry::stringValue(const std::string& key, const std::string& name) const {
  std::lock_guard lock(mutex_);
  return findValue(keys_, key, name, &Key::strings);
}

Result<uint64_t> FakeRegistry::integerValue(const std::string& key, const std::string& name) const {
  std::lock_guard lock(mutex_);
  return findValue(keys_, key, name, &Key::integers);
}

Result<std::vector<std::string>> FakeRegistry::subKeyNames(const std::string& key) const {
  std::lock_guard lock(mutex_);
  if (!keys_.contains(key)) return registryNotFound();
  std::vector<std::string> names;
  // The closing backslash keeps "HKLM\Soft" from matching its sibling "HKLM\Software". A path with
  // another backslash after the prefix lies deeper and is skipped. An existing key without
  // children gives an empty list, not an error.
  const std::string prefix = key + "\\";
  for (const auto& [path, _] : keys_)
    if (path.starts_with(prefix) && path.find('\\', prefix.size()) == std::string::npos)
      names.push_back(path.substr(prefix.size()));
  return names;
}

}  // namespace Plix10::Services
