// An ordered list of values of one type. Protocol layers pass the fields of
// a command as a Set of CmdBuf; device layers list allowed values in it
// (baud rates, data bits, marking statuses).
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Plix10::Utils {

template <typename T>
class Set {
 public:
  using value_type = T;
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  Set() = default;
  Set(std::initializer_list<T> values) : values_(values) {}
  explicit Set(std::vector<T> values) : values_(std::move(values)) {}

  // Appending keeps insertion order; the list never sorts or deduplicates.
  Set& push_back(const T& value) {
    values_.push_back(value);
    return *this;
  }
  Set& push_back(T&& value) {
    values_.push_back(std::move(value));
    return *this;
  }
  Set& operator<<(const T& value) { return push_back(value); }
  Set& append(const Set& other) {
    values_.insert(values_.end(), other.values_.begin(), other.values_.end());
    return *this;
  }

  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  void clear() { values_.clear(); }

  // Checked: an index outside the list throws std::out_of_range instead of
  // reading past the array.
  T& operator[](size_t index) { return values_.at(index); }
  const T& operator[](size_t index) const { return values_.at(index); }
  T& front() { return values_.at(0); }
  const T& front() const { return values_.at(0); }
  T& back() { return values_.at(values_.size() - 1); }
  const T& back() const { return values_.at(values_.size() - 1); }

  bool contains(const T& value) const { return std::find(values_.begin(), values_.end(), value) != values_.end(); }
  // Index of the first equal value, or -1.
  int indexOf(const T& value) const {
    auto it = std::find(values_.begin(), values_.end(), value);
    return it == values_.end() ? -1 : static_cast<int>(it - values_.begin());
  }

  iterator begin() { return values_.begin(); }
  iterator end() { return values_.end(); }
  const_iterator begin() const { return values_.begin(); }
  const_iterator end() const { return values_.end(); }

  const std::vector<T>& values() const { return values_; }

  bool operator==(const Set& other) const { return values_ == other.values_; }
  bool operator!=(const Set& other) const { return !(*this == other); }

 private:
  std::vector<T> values_;
};

}  // namespace Plix10::Utils
