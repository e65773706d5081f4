// General text functions of the driver: joining, splitting, trimming,
// replacing and printf-style formatting into narrow or wide strings.
#pragma once

#include <cstdarg>
#include <string>

namespace Plix10::Utils::StringUtils {

// printf-style formatting. In the wide form both "%s" and "%ls" take a wide
// text. Never throws a driver exception.
std::string format(const char* fmt, ...);
std::wstring format(const wchar_t* fmt, ...);
std::string _format(const char* fmt, va_list args);
std::wstring _format(const wchar_t* fmt, va_list args);

}  // namespace Plix10::Utils::StringUtils
