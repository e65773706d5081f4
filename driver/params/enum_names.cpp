/*
 * Builds and searches a sorted table that maps a parameter id and value to a constant's name.
 * initEnumNames flattens the item list, sorts it, drops duplicate pairs and then publishes the
 * finished table through an atomic pointer. The name lookups load that pointer and binary-search
 * the rows; before the fill the pointer is null, so they find no names and the counters return 0.
 */
#include "driver/params/enum_names.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <tuple>
#include <vector>

#include "driver/params/param_enums.h"
#include "driver/utils/encodings.h"

namespace Plix10::Params {
namespace {

// The list read as a flat sequence: a family header sets the parameter id and
// the shift for the rows after it.
struct Item {
  bool family;
  // The parameter id in a header row, the enumeration value in a name row.
  int32_t idOrValue;
  int32_t shift;
  const char* name;
};

constexpr Item kItems[] = {
#define PLIX_ENUM_BEGIN(id, type) {true, id, 0, nullptr},
#define PLIX_ENUM_BEGIN_SHIFTED(id, type, shift) {true, id, shift, nullptr},
#define PLIX_ENUM_AT(name, value) {false, LIBPLIX_##name, 0, "LIBPLIX_" #name},
#define PLIX_ENUM(name) {false, LIBPLIX_##name, 0, "LIBPLIX_" #name},
#define PLIX_ENUM_END(type)
#include "driver/params/param_enums.inc"
#undef PLIX_ENUM_BEGIN
#undef PLIX_ENUM_BEGIN_SHIFTED
#undef PLIX_ENUM_AT
#undef PLIX_ENUM
#undef PLIX_ENUM_END
};

struct Row {
  int32_t paramId;
  int32_t value;
  std::wstring name;
};
using Table = std::vector<Row>;  // sorted by (paramId, value)

// Owns the rows until the process ends; readers go through the atomic pointer below.
std::unique_ptr<const Table> tableHolder;
std::atomic<const Table*> table{nullptr};

// The acquire load pairs with the release store in initEnumNames, so a non-null pointer means the
// rows are complete.
const Table* rows() { return table.load(std::memory_order_acquire); }

bool lessKey(const Row& row, std::pair<int32_t, int32_t> key) {
  return std::tie(row.paramId, row.value) < std::tie(key.first, key.second);
}

}  // namespace

bool hasEnumNames(int32_t paramId) {
  const Table* t = rows();
  if (!t) return false;
  // INT32_MIN is the lowest possible value, so the search lands on the id's first row if it has
  // one.
  auto it = std::lower_bound(t->begin(), t->end(), std::make_pair(paramId, INT32_MIN), lessKey);
  return it != t->end() && it->paramId == paramId;
}

const std::wstring* findEnumName(int32_t paramId, int32_t value) {
  const Table* t = rows();
  if (!t) return nullptr;
  auto it = std::lower_bound(t->begin(), t->end(), std::make_pair(paramId, value), lessKey);
  if (it == t->end() || it->paramId != paramId || it->value != value) return nullptr;
  return &it->name;
}

std::size_t enumNameRowCount() {
  const Table* t = rows();
  return t ? t->size() : 0;
}

std::size_t enumNameIdCount() {
  const Table* t = rows();
  if (!t) return 0;
  std::size_t ids = 0;
  for (std::size_t i = 0; i < t->size(); ++i)
    if (i == 0 || (*t)[i].paramId != (*t)[i - 1].paramId) ++ids;
  return ids;
}

}  // namespace Plix10::Params

namespace Plix10::FiscalPrinter {

void initEnumNames() {
  using namespace Plix10::Params;
  if (table.load(std::memory_order_acquire)) return;
  auto fresh = std::make_unique<Table>();
  int32_t paramId = 0;
  int32_t shift = 0;
  for (const Item& item : kItems) {
    if (item.family) {
      paramId = item.idOrValue;
      shift = item.shift;
      continue;
    }
    // A value of 3 under a shift of 100 would be stored as 103.
    fresh->push_back({paramId, item.idOrValue + shift, Utils::Encodings::to_wchar(item.name, Utils::Encodings::Utf8)});
  }
  // Must be stable: equal pairs keep their list order, which lets the loop below keep the later
  // one.
  std::stable_sort(fresh->begin(), fresh->end(), [](const Row& a, const Row& b) {
    return std::tie(a.paramId, a.value) < std::tie(b.paramId, b.value);
  });
  // A pair listed twice keeps the later name, as a map would.
  Table unique;
  for (auto& row : *fresh) {
    if (!unique.empty() && unique.back().paramId == row.paramId && unique.back().value == row.value)
      unique.back() = std::move(row);
    else
      unique.push_back(std::move(row));
  }
  tableHolder = std::make_unique<const Table>(std::move(unique));
  table.store(tableHolder.get(), std::memory_order_release);
}

}  // namespace Plix10::FiscalPrinter
