// Numbers read from and written to texts, always in the classic locale.
//
// Reading never throws: a text that is not exactly one number (leading white
// space allowed, nothing after it) gives 0 and a false flag.
#pragma once

#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

namespace Plix10::Utils::StringUtils {

namespace conversions_detail {

template <typename T>
inline constexpr bool isCharacterType =
    std::is_same_v<T, char> || std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char> ||
    std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
    std::is_same_v<T, char32_t>;

template <typename T, typename Char>
T read(const std::basic_string<Char>& text, bool* ok) {
  // A stream would read a character type as one character, not as a number.
  static_assert(!isCharacterType<T>, "read character-sized numbers through a wider type");
  static_assert(std::is_arithmetic_v<T>, "only numbers can be read");
  std::basic_istringstream<Char> stream(text);
  stream.imbue(std::locale::classic());
  T value{};
  stream >> value;
  // Success needs a clean read that used up the whole text.
  const bool success = !stream.fail() && stream.eof();
  if (ok) *ok = success;
  return success ? value : T{};
}

template <typename Char, typename T>
std::basic_string<Char> write(const T& value) {
  std::basic_ostringstream<Char> stream;
  stream.imbue(std::locale::classic());
  if constexpr (std::is_enum_v<T>) {
    stream << static_cast<long long>(static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (isCharacterType<T>) {
    // An unsigned char 7 is the text "7", never the character 7.
    if constexpr (std::is_signed_v<T>) {
      stream << static_cast<long long>(value);
    } else {
      stream << static_cast<unsigned long long>(value);
    }
  } else {
    stream << value;
  }
  return stream.str();
}

}  // namespace conversions_detail

// Reads one number of type T; the flag (may be null) tells success.
template <typename T>
T fromString(const std::string& text, bool* ok = nullptr) {
  return conversions_detail::read<T>(text, ok);
}

template <typename T>
T fromWString(const std::wstring& text, bool* ok = nullptr) {
  return conversions_detail::read<T>(text, ok);
}

// Writes the value in decimal; an enumeration as its number.
template <typename T>
std::string toString(const T& value) {
  return conversions_detail::write<char>(value);
}

template <typename T>
std::wstring toWString(const T& value) {
  return conversions_detail::write<wchar_t>(value);
}

}  // namespace Plix10::Utils::StringUtils
