// Reading the text fields of a register's answer by position. A field the
// answer lacks is the register's fault, never a read past the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/protocol5/link/quen50_command_codec.h"
#include "driver/utils/encodings.h"

namespace Plix10::FiscalPrinter::Quen {

// Error 5, "incorrect data from the device", unless the answer has at
// least `count` fields.
void requireFields(const Fields& answer, size_t count);

// Field `index` (from 0) as text in the given encoding.
std::wstring textField(const Fields& answer, size_t index,
                       Utils::Encodings::Encoding encoding = Utils::Encodings::Utf8);

// Field `index` as an unsigned decimal; text that is no number reads as 0.
uint32_t numberField(const Fields& answer, size_t index);

}  // namespace Plix10::FiscalPrinter::Quen
