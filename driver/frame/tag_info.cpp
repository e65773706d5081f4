/*
 * Builds the tag table at compile time from an included row list and finds rows in it by binary
 * search.
 */
#include "driver/frame/tag_info.h"

#include <algorithm>
#include <iterator>

namespace Plix10::FiscalPrinter {

namespace {

constexpr int STLV = TagTypeSTLV, STRING = TagTypeString, ARRAY = TagTypeArray, FVLN = TagTypeFVLN, BITS = TagTypeBits,
              BYTE = TagTypeByte, VLN = TagTypeVLN, UINT_16 = TagTypeUInt16, UINT_32 = TagTypeUInt32,
              UNIX_TIME = TagTypeUnixTime, BOOL = TagTypeBool;

#define PLIX_TAG_ROW(tag, name, type, repeatable) TagInfo{tag, name, type, repeatable},
constexpr TagInfo kTags[] = {
#include "driver/frame/tag_table.inc"
};
#undef PLIX_TAG_ROW

constexpr TagInfo kDefault{-1, L"", TagTypeArray, false};

// Strictly rising, so duplicates fail the build as well as disorder; the search below relies on
// this.
constexpr bool inTagOrder() {
  for (size_t i = 1; i < std::size(kTags); ++i)
    if (kTags[i - 1].tag >= kTags[i].tag) return false;
  return true;
}
static_assert(inTagOrder(), "tag rows must be in strictly rising tag order");

}  // namespace

std::span<const TagInfo> tagTable() { return {kTags, std::size(kTags)}; }

const TagInfo& defaultTagInfo() { return kDefault; }

const TagInfo& tagInfo(int tag) {
  const auto* end = std::end(kTags);
  // Finds the first row not below the tag. For an unknown number that is a higher row or the end,
  // so the end is tested before the row is read.
  const auto* row = std::lower_bound(std::begin(kTags), end, tag, [](const TagInfo& r, int t) { return r.tag < t; });
  return row != end && row->tag == tag ? *row : kDefault;
}

}  // namespace Plix10::FiscalPrinter
