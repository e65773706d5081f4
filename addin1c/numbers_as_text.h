// Numbers read from and written as decimal text the way a formatted stream
// does in the classic locale: reading stops at the first character that
// cannot continue the number, characters are printed as numbers.
#pragma once

#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

namespace Quen::Component1C::Utils {

namespace Detail {

// Character types would be read and written as characters; they mean numbers here.
template <class T>
using StreamedAs = std::conditional_t<std::is_same_v<T, signed char> || std::is_same_v<T, char>, int,
                                      std::conditional_t<std::is_same_v<T, unsigned char>, unsigned int, T>>;

template <class T, class CharT>
T readNumber(const std::basic_string<CharT>& text, bool* ok) {
  std::basic_istringstream<CharT> in(text);
  in.imbue(std::locale::classic());
  StreamedAs<T> value{};
  in >> value;
  bool good = !in.fail();
  if constexpr (!std::is_same_v<StreamedAs<T>, T>) {
    if (good && (value < static_cast<StreamedAs<T>>(std::numeric_limits<T>::min()) ||
                 value > static_cast<StreamedAs<T>>(std::numeric_limits<T>::max())))
      good = false;
  }
  if (ok) *ok = good;
  return good ? static_cast<T>(value) : T{};
}

template <class T, class CharT>
std::basic_string<CharT> writeNumber(T value) {
  std::basic_ostringstream<CharT> out;
  out.imbue(std::locale::classic());
  out << static_cast<StreamedAs<T>>(value);
  return out.str();
}

}  // namespace Detail

// The number the text starts with (after white space); 0 and *ok false when
// it holds none or one outside T's range.
template <class T>
T toInteger(const std::string& text, bool* ok) {
  return Detail::readNumber<T>(text, ok);
}

template <class T>
T toIntegerW(const std::wstring& text, bool* ok) {
  return Detail::readNumber<T>(text, ok);
}

// The value's decimal text; a double in the %g-like form of six digits.
template <class T>
std::string fromInteger(T value) {
  return Detail::writeNumber<T, char>(value);
}

template <class T>
std::wstring fromIntegerW(T value) {
  return Detail::writeNumber<T, wchar_t>(value);
}

}  // namespace Quen::Component1C::Utils
