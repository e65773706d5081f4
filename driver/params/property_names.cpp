#include "driver/params/property_names.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "driver/params/param_ids.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::Params {
namespace {

struct NameRow {
  int32_t id;
  const char* name;
};

constexpr NameRow kNameRows[] = {
#define PLIX_PARAM_FIRST(id, name) {LIBPLIX_PARAM_##name, "LIBPLIX_PARAM_" #name},
#define PLIX_PARAM(name) {LIBPLIX_PARAM_##name, "LIBPLIX_PARAM_" #name},
#include "driver/params/param_ids.inc"
#undef PLIX_PARAM_FIRST
#undef PLIX_PARAM
};

constexpr bool rowsAscend() {
  for (std::size_t i = 1; i < std::size(kNameRows); ++i)
    if (kNameRows[i - 1].id >= kNameRows[i].id) return false;
  return true;
}
static_assert(rowsAscend(), "parameter ids must ascend, block after block");
static_assert(kNameRows[0].id == kFirstParamId);
static_assert(kNameRows[std::size(kNameRows) - 1].id == kLastParamId);

using Table = std::vector<std::pair<int32_t, std::wstring>>;  // sorted by id

// Published once, complete, with release order; readers load it without a
// lock. The holder frees it with the library's other statics.
std::unique_ptr<const Table> tableHolder;
std::atomic<const Table*> table{nullptr};

}  // namespace

const std::wstring* findPropertyName(int32_t id) {
  const Table* rows = table.load(std::memory_order_acquire);
  if (!rows) return nullptr;
  auto it =
      std::lower_bound(rows->begin(), rows->end(), id, [](const auto& row, int32_t key) { return row.first < key; });
  if (it == rows->end() || it->first != id) return nullptr;
  return &it->second;
}

std::size_t propertyNameCount() {
  const Table* rows = table.load(std::memory_order_acquire);
  return rows ? rows->size() : 0;
}

IdDigits::IdDigits(int32_t id) {
  // Through the unsigned magnitude, so that the lowest id has its digits too.
  uint32_t magnitude = id < 0 ? 0u - static_cast<uint32_t>(id) : static_cast<uint32_t>(id);
  do {
    digits_[--start_] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (id < 0) digits_[--start_] = L'-';
}

std::wstring_view propertyNameView(int32_t id, const IdDigits& digits) {
  if (id >= kFirstParamId && id <= kLastParamId) {
    const std::wstring* name = findPropertyName(id);
    return name ? std::wstring_view(*name) : std::wstring_view();
  }
  return digits.text();
}

std::wstring propertyNameAsString(int32_t id) {
  if (id >= kFirstParamId && id <= kLastParamId) {
    const std::wstring* name = findPropertyName(id);
    return name ? *name : std::wstring();
  }
  return std::to_wstring(id);
}

}  // namespace Plix10::Params

namespace Plix10::FiscalPrinter {

void initPropertyNames() {
  using namespace Plix10::Params;
  // Handle construction serialises the fills; a fill that fails part-way
  // publishes nothing, so the next handle fills the table again.
  if (table.load(std::memory_order_acquire)) return;
  auto rows = std::make_unique<Table>();
  rows->reserve(std::size(kNameRows));
  for (const NameRow& row : kNameRows)
    rows->emplace_back(row.id, Utils::Encodings::to_wchar(row.name, Utils::Encodings::Utf8));
  tableHolder = std::move(rows);
  table.store(tableHolder.get(), std::memory_order_release);
  Utils::setParamNameLookup(&propertyNameAsString);
}

}  // namespace Plix10::FiscalPrinter
