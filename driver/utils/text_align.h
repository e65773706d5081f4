// Lays text out in fixed-width columns: padding to a width, and breaking a text
// into the lines a printer prints.
#pragma once

#include <string>
#include <vector>

#include "driver/capi/libplix10.h"
#include "driver/utils/string_utils.h"

namespace Plix10::Utils::StringUtils {

// Pads with `fill` to `width` (left, right or centred, the odd spare column on
// the right), then keeps only the first `width` characters, so a longer text
// loses its end whatever the alignment. A width below 1 gives an empty text.
std::string align(std::string text, int width, libplix_alignment alignment, char fill);
std::wstring align(std::wstring text, int width, libplix_alignment alignment, wchar_t fill);

// Breaks the text at its line breaks (CR LF, CR, LF), wraps or cuts every line
// to `width`, aligns every piece with spaces and drops trailing spaces. Words
// mode breaks after one of " .,;-?!)}]"; the other modes cut at the width, and
// no-wrap mode keeps only the first piece of every line.
std::vector<std::string> splitByLength(const std::string& text, int width, libplix_alignment alignment,
                                       libplix_text_wrap wrap);
std::vector<std::wstring> splitByLength(const std::wstring& text, int width, libplix_alignment alignment,
                                        libplix_text_wrap wrap);

// As splitByLength, with the word-break characters given by the caller.
std::vector<std::string> splitByLengthT(const std::string& text, int width, libplix_alignment alignment,
                                        libplix_text_wrap wrap, const SymbolSet<char>& breaks);
std::vector<std::wstring> splitByLengthT(const std::wstring& text, int width, libplix_alignment alignment,
                                         libplix_text_wrap wrap, const SymbolSet<wchar_t>& breaks);

}  // namespace Plix10::Utils::StringUtils
