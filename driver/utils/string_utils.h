// General text functions of the driver: joining, splitting, trimming,
// replacing, environment-variable expansion and printf-style formatting into
// narrow or wide strings. Narrow texts are UTF-8 where the bytes are text.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Plix10::Utils::StringUtils {

// A set of single characters built from a string: every character of the
// string is a member, repeats collapse. Separators of `split`, symbols of
// `trim` and the word breaks of text wrapping.
template <typename Char>
class SymbolSet {
 public:
  explicit SymbolSet(const std::basic_string<Char>& symbols) : symbols_(symbols.begin(), symbols.end()) {}
  virtual ~SymbolSet() = default;

  bool contains(Char character) const { return symbols_.count(character) != 0; }

 private:
  std::set<Char> symbols_;
};

// The elements with the separator between them.
std::string join(const std::vector<std::string>& parts, const std::string& separator);
std::wstring join(const std::vector<std::wstring>& parts, const std::wstring& separator);

// Every character of `separators` separates on its own. With `keepEmpty` set,
// n separators give n + 1 pieces; without it empty pieces are dropped.
std::vector<std::string> split(const std::string& text, const std::string& separators, bool keepEmpty);
std::vector<std::wstring> split(const std::wstring& text, const std::wstring& separators, bool keepEmpty);

// Drops the characters of `symbols` from the start and/or the end.
std::string trim(const std::string& text, bool fromStart, bool fromEnd, const std::string& symbols);
std::wstring trim(const std::wstring& text, bool fromStart, bool fromEnd, const std::wstring& symbols);

// Replaces every match in place; inserted text is never searched again. An
// empty search text leaves the text unchanged.
void replace(std::string& text, const std::string& search, const std::string& replacement);
void replace(std::wstring& text, const std::wstring& search, const std::wstring& replacement);

// Expands every "${NAME}" with the environment variable's value (nothing for
// an unset or empty one). Inserted values are not scanned again.
std::string replaceVariables(const std::string& text);
std::wstring replaceVariables(const std::wstring& text);

// True for a non-empty text of decimal digits only.
bool isNumber(const std::wstring& text);

// Copies the text into the caller's buffer the way every text output of the C
// interface does: at most size - 1 characters and a terminating zero, nothing
// with a null buffer or a size below 1. Returns the size the whole text needs
// (its length plus one), whatever was copied.
int32_t wstringToBuff(const std::wstring& text, wchar_t* buffer, int32_t size);

// printf-style formatting. The narrow form uses the C library's formatter; the
// wide form the driver's own (wide_format.h), in which both "%s" and "%ls"
// take a wide text. An encoding error gives an empty text; never throws a
// driver exception.
std::string format(const char* fmt, ...);
std::wstring format(const wchar_t* fmt, ...);
std::string _format(const char* fmt, va_list args);
std::wstring _format(const wchar_t* fmt, va_list args);

}  // namespace Plix10::Utils::StringUtils
