// The byte form of protocol-5 application commands and answers: two code
// characters, then every field with its ';' and ~-escapes. Only ';' and '~'
// are escaped, so text, decimal numbers and binary data travel alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/utils/cmd_buf.h"
#include "driver/utils/set.h"

namespace Plix10::FiscalPrinter::Quen {

using Fields = Utils::Set<Utils::CmdBuf>;

// The code characters, then each field escaped and closed by ';'. A command
// without fields is just its two code characters.
Utils::CmdBuf encodeCommand(uint8_t code1, uint8_t code2, const Fields& fields);

// Splits answer data (result code already dropped) into its unescaped
// fields. Registers end the last field with ';' as a rule but not always, so
// a trailing unterminated field is kept; a '~' that escapes nothing is data,
// and one as the very last byte is dropped.
Fields parseBuff(const Utils::CmdBuf& data);
Fields parseBuff(const uint8_t* data, size_t size);

}  // namespace Plix10::FiscalPrinter::Quen
