// A map of text keys that many tasks read and few write: readers share
// the lock, writers take it alone. The cloud listener keeps its waiting
// requests and its guard against repeated requests in two of these.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

namespace Nox::Common {

template <class V>
class SafeMap {
 public:
  void Store(const std::string& key, V value) {
    std::unique_lock lock(mutex_);
    data_[key] = std::move(value);
  }

  // The value and true, or the empty value and false.
  std::pair<V, bool> Load(const std::string& key) const {
    std::shared_lock lock(mutex_);
    const auto found = data_.find(key);
    if (found == data_.end()) return {V{}, false};
    return {found->second, true};
  }

  void Delete(const std::string& key) {
    std::unique_lock lock(mutex_);
    data_.erase(key);
  }

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, V> data_;
};

template <class V>
std::shared_ptr<SafeMap<V>> NewSafeMap() {
  return std::make_shared<SafeMap<V>>();
}

}  // namespace Nox::Common
