/*
 * Answers two parameter-list operations: describing a tag by its number, and wrapping raw value
 * bytes in a property kind that can decode them. Both read all their inputs before appending, so a
 * missing parameter leaves the output unchanged.
 */
#include "driver/frame/tag_value_conversion.h"

#include <memory>

#include "driver/frame/operation_inputs.h"
#include "driver/frame/tag_info.h"
#include "driver/params/array_property.h"
#include "driver/params/param_ids.h"

namespace Plix10::FiscalPrinter {

using namespace Plix10::Params;

void tagInfo(const Utils::Properties& input, Utils::Properties& output) {
  const Utils::Property& number = requiredParam(input, LIBPLIX_PARAM_TAG_NUMBER);
  // Read signed, so that -1 and other negative numbers find the default row.
  const TagInfo& row = ::Plix10::FiscalPrinter::tagInfo(static_cast<int32_t>(number.asInteger()));
  output.append(std::make_unique<Utils::StringProperty>(LIBPLIX_PARAM_TAG_NAME, row.name));
  output.append(std::make_unique<Utils::IntegerProperty>(LIBPLIX_PARAM_TAG_TYPE, static_cast<uint32_t>(row.type)));
  output.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_TAG_IS_COMPLEX, row.isComplex()));
  output.append(std::make_unique<Utils::BoolProperty>(LIBPLIX_PARAM_TAG_IS_REPEATABLE, row.repeatable));
}

void utilConvertTagValue(const Utils::Properties& input, Utils::Properties& output) {
  const Utils::Property* value = lastParam(input, LIBPLIX_PARAM_TAG_VALUE);
  const Utils::Property* type = lastParam(input, LIBPLIX_PARAM_TAG_TYPE);
  // The value is checked first, so it is the one named when both are missing.
  if (!value) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_TAG_VALUE);
  if (!type) throw Utils::NoRequiredParamException(LIBPLIX_PARAM_TAG_TYPE);

  const Utils::CmdBuf bytes = value->asArray();
  // The type code is not validated: 6 selects the VLN kind, and any other number, such as 42,
  // takes the array kind. Decoding is left to the getter called later.
  if (static_cast<int32_t>(type->asInteger()) == TagTypeVLN) {
    output.append(std::make_unique<Utils::VLNProperty>(LIBPLIX_PARAM_TAG_VALUE, bytes));
  } else {
    output.append(std::make_unique<Utils::FNArrayProperty>(LIBPLIX_PARAM_TAG_VALUE, bytes));
  }
}

}  // namespace Plix10::FiscalPrinter
