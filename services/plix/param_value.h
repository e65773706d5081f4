// What the typed parameter setters accept, and the faults for what they
// refuse. The driver's integer parameters are unsigned 32-bit, so a value
// that cannot be one is refused before the library is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace Plix10::Services::Plix {

enum class ParamFamily { plain, nonPrintable, user };

// Bytes with a read position; the setters pass the part not read yet.
struct ByteBuffer {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;

  std::span<const std::uint8_t> unread() const {
    const std::size_t from = position < bytes.size() ? position : bytes.size();
    return {bytes.data() + from, bytes.size() - from};
  }
};

template <class T>
inline constexpr bool isCharacter =
    std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

template <class T>
constexpr bool fitsDriverInt(T value) {
  if constexpr (std::is_signed_v<T>) {
    if (value < 0) return false;
  }
  return static_cast<std::uintmax_t>(value) <= std::numeric_limits<std::uint32_t>::max();
}

[[noreturn]] void invalidParameterValue(const std::string& value);
[[noreturn]] void invalidParameterType(const std::string& typeName);
// The readable name of a type, "<nil>" for an absent value.
std::string demangledTypeName(const std::type_info& type);

template <class T>
std::string parameterTypeName() {
  if constexpr (std::is_same_v<T, std::nullptr_t>)
    return "<nil>";
  else
    return demangledTypeName(typeid(T));
}

}  // namespace Plix10::Services::Plix
