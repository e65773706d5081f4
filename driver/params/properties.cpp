/*
 * Implements a list over a plain vector of raw pointers, where lookups are linear scans by id and
 * only reset(), also called by assignment, deletes values.
 */
#include "driver/params/properties.h"

#include <algorithm>

namespace Plix10::Utils {

bool sortProperties(const Property* a, const Property* b) { return a->id() < b->id(); }

Properties& Properties::operator=(const Properties& other) {
  // The copies are made before the old values die, so assigning a list (or a
  // view of it) to itself copies live values.
  std::vector<std::unique_ptr<Property>> copies;
  copies.reserve(other.values.size());
  // If a copy() throws, the copies made so far are freed and this list is still untouched.
  for (const Property* value : other.values) copies.emplace_back(value->copy());
  reset();
  for (auto& copy : copies) values.push_back(copy.release());
  return *this;
}

Property* Properties::get(int32_t id) const {
  const int idx = getIdx(id);
  return idx < 0 ? nullptr : values[static_cast<size_t>(idx)];
}

Property* Properties::getLast(int32_t id) const {
  for (auto value = values.rbegin(); value != values.rend(); ++value)
    if ((*value)->id() == id) return *value;
  return nullptr;
}

int Properties::getIdx(int32_t id) const {
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i]->id() == id) return static_cast<int>(i);
  return -1;
}

void Properties::removeAll(int32_t id) {
  // The kept pointers close up in their old order. The dropped ones are forgotten here, so whoever
  // must delete them needs another pointer to them.
  values.erase(std::remove_if(values.begin(), values.end(), [id](const Property* p) { return p->id() == id; }),
               values.end());
}

void Properties::reset() {
  for (Property* value : values) delete value;
  values.clear();
}

// Values sharing an id may change places, and with them what get() and getLast() return.
void Properties::sort() { std::sort(values.begin(), values.end(), sortProperties); }

}  // namespace Plix10::Utils
