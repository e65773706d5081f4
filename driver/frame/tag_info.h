// Descriptions of the tags of fiscal documents: name, value type and
// whether a tag may occur more than once in one document.
#pragma once

#include <span>

namespace Plix10::FiscalPrinter {

// Value types, numbered as the C interface's LIBPLIX_TAG_TYPE_ constants.
enum TagType {
  TagTypeSTLV = 0,  // a structure of nested TLV records
  TagTypeString = 1,
  TagTypeArray = 2,  // raw bytes
  TagTypeFVLN = 3,
  TagTypeBits = 4,
  TagTypeByte = 5,
  TagTypeVLN = 6,
  TagTypeUInt16 = 7,
  TagTypeUInt32 = 8,
  TagTypeUnixTime = 9,
  TagTypeBool = 10,
};

struct TagInfo {
  int tag;  // -1 in the default row
  const wchar_t* name;
  int type;
  bool repeatable;

  bool isComplex() const { return type == TagTypeSTLV; }
};

// The known tags in rising tag order (the default row not included).
std::span<const TagInfo> tagTable();
// Tag -1, empty name, raw bytes, not repeatable.
const TagInfo& defaultTagInfo();
// The tag's row, or the default row for a number the table does not know.
const TagInfo& tagInfo(int tag);

}  // namespace Plix10::FiscalPrinter
