// The cliché line markup callers read and write (plain characters plus a
// few markup characters for double width, alignment, stored pictures, paper
// feed and font) and the escape text the register stores and prints.
#pragma once

#include <string>
#include <vector>

namespace Plix10::FiscalPrinter::Quen {

// One markup line as escape text, closed by "\z". `lineWidth` is the
// printable line in dots, which places a picture given by a dot position.
// Markup errors are error 187.
std::wstring prepareClicheLine(const std::wstring& line, int lineWidth);

// The register's escape text as markup lines; "\n" separates them and the
// last line is kept even when empty. Never fails: unknown or cut escapes
// read as plain characters.
std::vector<std::wstring> parseClicheText(const std::wstring& text);

}  // namespace Plix10::FiscalPrinter::Quen
