// How a setting's value travels between the caller and the register: the
// register keeps every setting as the text of one answer field, and the
// descriptor's encoding type and value list say how that text becomes the
// caller's typed value and back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/frame/kkt_parameter.h"
#include "driver/params/property.h"
#include "driver/utils/cmd_buf.h"

namespace Plix10::FiscalPrinter::Quen {

// The register's raw text of the setting as the caller's value
// (LIBPLIX_PARAM_SETTING_VALUE), mapped through the value list. A secret
// setting's value is not printable. Throws 11 for a type without a rule.
std::unique_ptr<Utils::Property> decodeSettingValue(const KKTParameter& descriptor, const std::wstring& raw);

// The caller's value mapped to the register's through the value list; the
// caller's own value when the list has no entry for it.
std::unique_ptr<Utils::Property> mapToDeviceValue(const KKTParameter& descriptor, const Utils::Property& value);

// The bytes the register stores for the (already mapped) value. A bit field
// goes into `currentWord`, keeping its other bits. Throws 164 when the value
// does not fit a bit field, 11 for a type without a rule.
Utils::CmdBuf encodeSettingValue(const KKTParameter& descriptor, const Utils::Property& value, uint32_t currentWord);

// A field's text read as a signed decimal number; 0 when it is none.
int64_t signedDecimal(const std::wstring& text);

}  // namespace Plix10::FiscalPrinter::Quen
