// Texts between the services' UTF-8 and the library's wide characters:
// UTF-16 where wchar_t has 2 bytes, UTF-32 where it has 4. A byte that
// starts no valid UTF-8 sequence travels as U+FFFD; a wide text that cannot
// be decoded is an error, for the caller to decide on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/platform/error.h"

namespace Plix10::Services::Plix {

inline constexpr std::size_t PLIX10_SIZEOF_WCHAR_T = sizeof(wchar_t);

// A fault for a width other than 2 or 4: "Invalid sizeof(wchar_t) = %v".
void requireSupportedWideWidth(std::size_t width);

// The wide copy; its length in wide characters with the terminator is
// size() + 1.
std::wstring StringToWcharT(std::string_view text);
std::u16string stringToWchar2(std::string_view text);
std::u32string stringToWchar4(std::string_view text);

// Reads up to the first 0.
Result<std::string> WcharTToString(const wchar_t* text);
Result<std::string> wchar2ToString(const char16_t* text);
Result<std::string> wchar4ToString(const char32_t* text);

}  // namespace Plix10::Services::Plix
