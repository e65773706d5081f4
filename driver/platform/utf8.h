// UTF-8 to and from the driver's wide text. It sits on the ground floor
// because folders, environment variables and system texts all cross it;
// Encodings offers the same two conversions beside the code pages.
#pragma once

#include <cstddef>
#include <string>

namespace Plix10::Utils::Utf8 {

// Stops at the first wide character that is no Unicode scalar value.
std::string fromWide(const std::wstring& text);
// Appends the UTF-8 form of `count` wide characters to `out`, with the same
// stop; false when it stopped early.
bool appendFromWide(std::string& out, const wchar_t* text, size_t count);
// Skips a leading byte-order mark; stops at the first malformed sequence.
std::wstring toWide(const std::string& bytes);

}  // namespace Plix10::Utils::Utf8
