// The ordered list of parameter values that every device operation takes and
// fills. Values appended to a list belong to it and die in reset(); a copy-
// constructed list is a view that owns nothing; assignment copies deeply.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/params/property.h"

namespace Plix10::Utils {

bool sortProperties(const Property* a, const Property* b);

class Properties {
 public:
  Properties() = default;
  // A view: the same values, none owned. Never reset a view.
  Properties(const Properties& other) = default;
  // reset(), then a copy() of every value of `other`, in order.
  Properties& operator=(const Properties& other);
  // Destroys only the sequence: the owner empties the list with reset().
  ~Properties() = default;

  // Hands the value to the list.
  void append(std::unique_ptr<Property> value) { values.push_back(value.release()); }

  bool isExists(int32_t id) const { return getIdx(id) >= 0; }
  Property* get(int32_t id) const;      // the first value with the id, or null
  Property* getLast(int32_t id) const;  // the last value with the id, or null
  int getIdx(int32_t id) const;         // its position, or -1
  // Takes every value with the id out of the sequence without destroying it.
  void removeAll(int32_t id);
  void reset();
  void sort();  // by ascending id; not stable

  size_t size() const { return values.size(); }
  bool empty() const { return values.empty(); }
  std::vector<Property*>::const_iterator begin() const { return values.begin(); }
  std::vector<Property*>::const_iterator end() const { return values.end(); }

  // In append order; callers iterate it and append to it directly.
  std::vector<Property*> values;
};

}  // namespace Plix10::Utils
