/*
 * Implements the text helpers once as templates over the character type, with thin narrow and wide
 * overloads on top. Splitting and trimming both test characters through a SymbolSet, while
 * replacement and variable expansion move a search position past what they inserted. Formatting
 * takes two routes: narrow texts go through vsnprintf into a growing buffer, wide ones through
 * WideFormat. No state is kept between calls, but variable expansion reads the process
 * environment.
 */
#include "driver/utils/string_utils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwctype>

#include "driver/platform/os_utils.h"
#include "driver/utils/encodings.h"
#include "driver/utils/wide_format.h"

namespace Plix10::Utils::StringUtils {

namespace {

// Puts the separator before every part but the first, so n parts give n - 1 separators: two empty
// parts with "," give ",", and an empty list gives an empty text.
template <typename Char>
std::basic_string<Char> joinT(const std::vector<std::basic_string<Char>>& parts,
                              const std::basic_string<Char>& separator) {
  std::basic_string<Char> result;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) result += separator;
    result += parts[i];
  }
  return result;
}

// Collects characters into `piece` and closes it at each separator. With `keepEmpty`, "a;;b;"
// closes "a", "" and "b" in the loop and adds the final "" after it.
template <typename Char>
std::vector<std::basic_string<Char>> splitT(const std::basic_string<Char>& text,
                                            const std::basic_string<Char>& separators, bool keepEmpty) {
  const SymbolSet<Char> separatorSet(separators);
  std::vector<std::basic_string<Char>> pieces;
  std::basic_string<Char> piece;
  for (Char character : text) {
    if (separatorSet.contains(character)) {
      if (keepEmpty || !piece.empty()) pieces.push_back(piece);
      piece.clear();
    } else {
      piece += character;
    }
  }
  // The last piece has no separator behind it and is closed here. With `keepEmpty` this also makes
  // an empty text yield one empty piece.
  if (keepEmpty || !piece.empty()) pieces.push_back(piece);
  return pieces;
}

// Moves two indexes inwards and copies once. Both loops stop where the indexes meet, so a text
// made only of symbols gives an empty result and `end - begin` cannot wrap.
template <typename Char>
std::basic_string<Char> trimT(const std::basic_string<Char>& text, bool fromStart, bool fromEnd,
                              const std::basic_string<Char>& symbols) {
  const SymbolSet<Char> symbolSet(symbols);
  size_t begin = 0;
  size_t end = text.size();
  if (fromStart) {
    while (begin < end && symbolSet.contains(text[begin])) ++begin;
  }
  if (fromEnd) {
    while (end > begin && symbolSet.contains(text[end - 1])) --end;
  }
  return text.substr(begin, end - begin);
}

template <typename Char>
void replaceT(std::basic_string<Char>& text, const std::basic_string<Char>& search,
              const std::basic_string<Char>& replacement) {
  // An empty search text would match everywhere without end.
  if (search.empty()) return;
  size_t position = 0;
  while ((position = text.find(search, position)) != std::basic_string<Char>::npos) {
    text.replace(position, search.size(), replacement);
    // Steps over the inserted text. Replacing "a" by "aa" in "aa" goes from position 0 to 2 to 4
    // and ends with "aaaa"; searching from the old position would find the inserted "a" forever.
    position += replacement.size();
  }
}

// Expands references; `lookUp` reads one variable in the text's own encoding.
template <typename Char, typename LookUp>
std::basic_string<Char> replaceVariablesT(const std::basic_string<Char>& text, LookUp lookUp) {
  using String = std::basic_string<Char>;
  const String open{Char('$'), Char('{')};
  const Char close = Char('}');
  if (text.find(open) == String::npos) return text;

  String result;
  size_t position = 0;
  for (;;) {
    size_t start = text.find(open, position);
    if (start == String::npos) {
      result.append(text, position, String::npos);
      break;
    }
    result.append(text, position, start - position);
    // The first closing brace ends the reference; nested openings are not counted.
    size_t end = text.find(close, start + open.size());
    if (end == String::npos) {
      // A reference that is never closed stays in the text as written, "${" included.
      result.append(text, start, String::npos);
      break;
    }
    String name = text.substr(start + open.size(), end - start - open.size());
    // For "${${}" start is 0 and end is 4, so the name is the two characters at index 2, which
    // equal `open`.
    if (name == open) {
      result += open;  // "${${}" stands for the two characters "${"
    } else {
      result += lookUp(name);
    }
    // Continues in the source text behind the brace, so a value that itself contains "${" is not
    // expanded.
    position = end + 1;
  }
  return result;
}

// Returns the length the whole text needs without its terminating zero, even when the buffer was
// too small; _formatT relies on this to notice a cut.
int formatInto(char* buffer, size_t capacity, const char* fmt, va_list args) {
  return vsnprintf(buffer, capacity, fmt, args);
}

// Starts with 256 characters and doubles until the text fits; every attempt
// formats from its own copy of the argument list.
template <typename Char>
std::basic_string<Char> _formatT(const Char* fmt, va_list args) {
  std::vector<Char> buffer(256, Char(0));
  for (;;) {
    // Formatting uses up an argument list, so `args` itself stays untouched for the next attempt.
    va_list copy;
    va_copy(copy, args);
    // A successful library call need not reset errno, so an old EILSEQ could otherwise be taken
    // for an error of this attempt.
    errno = 0;
    int written = formatInto(buffer.data(), buffer.size(), fmt, copy);
    int error = errno;
    va_end(copy);
    if (written < 0 && error == EILSEQ) return {};
    // Strictly less, because the zero needs a place too: 255 characters fit the first buffer, 256
    // need the next one.
    if (written >= 0 && static_cast<size_t>(written) < buffer.size()) {
      return std::basic_string<Char>(buffer.data());  // up to the first zero
    }
    buffer.resize(buffer.size() * 2, Char(0));
  }
}

}  // namespace

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  return joinT(parts, separator);
}
std::wstring join(const std::vector<std::wstring>& parts, const std::wstring& separator) {
  return joinT(parts, separator);
}

std::vector<std::string> split(const std::string& text, const std::string& separators, bool keepEmpty) {
  return splitT(text, separators, keepEmpty);
}
std::vector<std::wstring> split(const std::wstring& text, const std::wstring& separators, bool keepEmpty) {
  return splitT(text, separators, keepEmpty);
}

std::string trim(const std::string& text, bool fromStart, bool fromEnd, const std::string& symbols) {
  return trimT(text, fromStart, fromEnd, symbols);
}
std::wstring trim(const std::wstring& text, bool fromStart, bool fromEnd, const std::wstring& symbols) {
  return trimT(text, fromStart, fromEnd, symbols);
}

void replace(std::string& text, const std::string& search, const std::string& replacement) {
  replaceT(text, search, replacement);
}
void replace(std::wstring& text, const std::wstring& search, const std::wstring& replacement) {
  replaceT(text, search, replacement);
}

// Names and values are UTF-8 here while getEnv works with wide texts, so both are converted around
// the lookup.
std::string replaceVariables(const std::string& text) {
  return replaceVariablesT(text, [](const std::string& name) {
    return Encodings::wstr_to_utf8(OSUtils::getEnv(Encodings::utf8_to_wstr(name)));
  });
}
std::wstring replaceVariables(const std::wstring& text) {
  return replaceVariablesT(text, [](const std::wstring& name) { return OSUtils::getEnv(name); });
}

bool isNumber(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t character : text) {
    if (!std::iswdigit(static_cast<wint_t>(character))) return false;
  }
  return true;
}

// For "abc" and size 2, needed is 4 and count is 2: one character is copied, the zero goes to
// index 1, and 4 is returned. A caller can detect a cut by comparing the result with its size.
int32_t wstringToBuff(const std::wstring& text, wchar_t* buffer, int32_t size) {
  const auto needed = static_cast<int32_t>(text.size() + 1);
  // Must come before the copy: with size 0 the count would be 0, and count - 1 would index in
  // front of the buffer.
  if (!buffer || size < 1) return needed;
  const int32_t count = std::min(size, needed);
  text.copy(buffer, static_cast<size_t>(count - 1));
  buffer[count - 1] = L'\0';
  return needed;
}

std::string _format(const char* fmt, va_list args) { return _formatT(fmt, args); }
// The wide formatter cannot tell the length a text needs, so a growing
// buffer would format a long text again at every doubling: it formats once
// into a growing string instead.
std::wstring _format(const wchar_t* fmt, va_list args) { return WideFormat::format_text(fmt, args); }

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = _format(fmt, args);
  va_end(args);
  return text;
}

std::wstring format(const wchar_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::wstring text = _format(fmt, args);
  va_end(args);
  return text;
}

}  // namespace Plix10::Utils::StringUtils
