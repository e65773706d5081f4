#include "driver/utils/string_utils.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace Plix10::Utils::StringUtils {

namespace {

int formatInto(char* buffer, size_t capacity, const char* fmt, va_list args) {
  return vsnprintf(buffer, capacity, fmt, args);
}

int formatInto(wchar_t* buffer, size_t capacity, const wchar_t* fmt, va_list args) {
  return vswprintf(buffer, capacity, fmt, args);
}

// Starts with 256 characters and doubles until the text fits; every attempt
// formats from its own copy of the argument list.
template <typename Char>
std::basic_string<Char> formatT(const Char* fmt, va_list args) {
  std::vector<Char> buffer(256, Char(0));
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    errno = 0;
    int written = formatInto(buffer.data(), buffer.size(), fmt, copy);
    int error = errno;
    va_end(copy);
    if (written < 0 && error == EILSEQ) return {};
    if (written >= 0 && static_cast<size_t>(written) < buffer.size()) {
      return std::basic_string<Char>(buffer.data(), static_cast<size_t>(written));
    }
    buffer.resize(buffer.size() * 2, Char(0));
  }
}

}  // namespace

std::string _format(const char* fmt, va_list args) { return formatT(fmt, args); }
std::wstring _format(const wchar_t* fmt, va_list args) { return formatT(fmt, args); }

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
