/*
 * Turns a parameter list into one byte array by encoding each qualifying parameter as a TLV record
 * and joining the records in list order.
 */
#include "driver/frame/tlv_forming.h"

#include <memory>

#include "driver/frame/operation_inputs.h"
#include "driver/params/array_property.h"
#include "driver/params/param_ids.h"
#include "driver/utils/tlv.h"

namespace Plix10::FiscalPrinter {

using namespace Plix10::Params;

namespace {
constexpr int32_t kLastTagId = 65535;
}

void formTLV(const Utils::Properties& input, Utils::Properties& output, Utils::Encodings::Encoding attributesEncoding) {
  const Utils::Property* ignoreEmptyParam = lastParam(input, LIBPLIX_PARAM_IGNORE_EMPTY);
  const bool ignoreEmpty = ignoreEmptyParam ? ignoreEmptyParam->asBool() : true;

  Utils::CmdBuf records;
  for (const Utils::Property* param : input) {
    // Ids are signed: a negative id is no tag either.
    if (param->id() < 0 || param->id() > kLastTagId) continue;
    const Utils::CmdBuf value = param->asArrayWithEncoding(attributesEncoding);
    if (ignoreEmpty && value.empty()) continue;
    // The range check above makes the narrowing to 16 bits lossless; without it id 65536 would
    // become tag 0.
    records += Utils::TLV(static_cast<uint16_t>(param->id()), value).encode();
  }
  // Appended even when no record was formed, so the caller then gets an empty array.
  output.append(std::make_unique<Utils::ArrayProperty>(LIBPLIX_PARAM_TAG_VALUE, records));
}

}  // namespace Plix10::FiscalPrinter
