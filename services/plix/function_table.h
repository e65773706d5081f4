// One driver object's table of the library's entry points. A slot stays null
// when the loaded library lacks that export; nothing may call a null slot.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "services/plix/entry_points.h"

namespace Plix10::Services::Plix {

struct FunctionTable {
#define PLIX_TABLE_SLOT(slot, entry) decltype(&::entry) slot = nullptr;
  PLIX_SLOTS(PLIX_TABLE_SLOT)
#undef PLIX_TABLE_SLOT
};

// The export each slot is bound to, in table order.
inline constexpr const char* slotEntryNames[] = {
#define PLIX_ENTRY_NAME(slot, entry) #entry,
    PLIX_SLOTS(PLIX_ENTRY_NAME)
#undef PLIX_ENTRY_NAME
};
inline constexpr std::size_t slotCount = std::size(slotEntryNames);

// Fills every slot from the module's exports, in table order. Looks up by
// the export's name; a name it cannot find leaves its slot null.
template <class FindEntry>
void bindEntries(FunctionTable& table, FindEntry&& findEntry) {
#define PLIX_BIND_SLOT(slot, entry) table.slot = reinterpret_cast<decltype(table.slot)>(findEntry(#entry));
  PLIX_SLOTS(PLIX_BIND_SLOT)
#undef PLIX_BIND_SLOT
}

// The exports the loaded library lacks, in table order: what a caller checks
// before it relies on a library of another build.
inline std::vector<std::string> unboundEntries(const FunctionTable& table) {
  std::vector<std::string> missing;
#define PLIX_NOTE_UNBOUND(slot, entry) \
  if (!table.slot) missing.emplace_back(#entry);
  PLIX_SLOTS(PLIX_NOTE_UNBOUND)
#undef PLIX_NOTE_UNBOUND
  return missing;
}

}  // namespace Plix10::Services::Plix
