// The driver's own printf-style formatter for wide texts. Every wide message
// and log line of the driver passes through it (StringUtils::format).
//
// It differs from the C library's wide formatter on purpose: both "%s" and
// "%ls" take a wide text, "%p" writes lower-case hexadecimal digits without a
// prefix, "%e"/"%g" write nothing, and the floating-point rounding is half up
// on the binary value. Length modifiers take the argument at its real C width
// ("%ld" a long, "%lld" a long long, "%zu" a size_t, "%Lf" a long double), so
// the argument list stays in step on every platform.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Formats into `buffer` of `size` wide characters (at least 1). Result:
//   0 .. size-1  the whole text, followed by a zero character at that index;
//   size         the format was used up, but the text was cut: its last stored
//                character was replaced by the terminating zero;
//   -1           the buffer filled up while format characters were left; the
//                buffer holds the first `size` characters and no zero.
// The result never tells the length the whole text would need.
int32_t vkd10_vsnwprintf(wchar_t* buffer, uint32_t size, const wchar_t* format, va_list args);
int32_t vkd10_snwprintf(wchar_t* buffer, uint32_t size, const wchar_t* format, ...);

namespace Plix10::Utils::WideFormat {

// Flags of one conversion directive; the last two are set by the
// conversion character itself.
enum Flag : unsigned {
  LeftAdjust = 1u << 0,  // '-'
  PlusSign = 1u << 1,    // '+'
  SpaceSign = 1u << 2,   // ' '
  Alternate = 1u << 3,   // '#' (read, has no effect)
  ZeroFill = 1u << 4,    // '0'
  UpperCase = 1u << 5,   // conversion 'X'
  Unsigned = 1u << 6,    // conversions 'o', 'u', 'x', 'X', 'p'
};

// Appends one formatted integer at `position`, storing characters only while
// the position is below `size`. Without the Unsigned flag `value` holds the
// bits of a signed 64-bit value. `precision` is -1 when unset.
void append_integer(wchar_t* buffer, uint32_t& position, uint32_t size, uint64_t value, unsigned base, int width,
                    int precision, unsigned flags);

// The whole text in one pass, however long: the same characters as the buffer
// form with a buffer large enough, up to the first zero character.
std::wstring format_text(const wchar_t* format, va_list args);
// The UTF-8 form of format_text's text, written without the wide text in
// between: it ends where the conversion of format_text's text would end.
std::string format_utf8(const wchar_t* format, va_list args);

}  // namespace Plix10::Utils::WideFormat
