/*
 * Converts between UTF-8 and wide strings of 2-byte or 4-byte units. Bad input is treated
 * differently by direction: towards wide text a bad byte becomes U+FFFD and the conversion goes
 * on, while towards UTF-8 the first bad unit ends it with an error giving its index.
 * StringToWcharT and WcharTToString pick the branch for PLIX10_SIZEOF_WCHAR_T at compile time.
 * Wide input must be non-null and end in a zero unit.
 */
#include "services/plix/wide_text.h"

#include <cstdint>

namespace Plix10::Services::Plix {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// One code point from the front of text, as strict as the peers' UTF-8
// readers: overlong forms, surrogates and values above U+10FFFF are invalid,
// and an invalid sequence consumes one byte.
char32_t decodeOne(std::string_view text, std::size_t& position) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[position + i]); };
  // Read without a bounds check: callers must pass a position below text.size().
  const unsigned char lead = byte(0);
  const std::size_t left = text.size() - position;
  // The bound is tested before the byte is read, so a sequence cut off by the end of the text
  // counts as invalid.
  auto continuation = [&](std::size_t i) { return i < left && (byte(i) & 0xC0) == 0x80; };
  if (lead < 0x80) {
    ++position;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 could only begin overlong forms and F5 upwards only values that are too large. Like
  // stray continuation bytes, they leave length at 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  }
  bool valid = length != 0;
  for (std::size_t i = 1; valid && i < length; ++i) {
    valid = continuation(i);
    if (valid) value = (value << 6) | (byte(i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below the minimum 0x800, and is refused. Only its first byte is
  // consumed, so the three bytes yield three replacement characters.
  if (!valid || value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++position;
    return replacementCharacter;
  }
  position += length;
  return value;
}

// Expects a valid code point, which both callers check beforehand. U+20AC takes the three-byte
// branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Templates over the character type, so that wchar_t is read as itself.
template <class Char>
Result<std::string> decodeUtf16(const Char* text) {
  std::string out;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    // Going through char16_t keeps a signed 16-bit unit from being sign-extended.
    const char32_t c = static_cast<char16_t>(text[i]);
    if (!isSurrogate(c)) {
      appendUtf8(out, c);
      continue;
    }
    // text[i] is not the terminator, so this reads at most the terminator, which then fails the
    // range test as a missing low half.
    const char32_t low = static_cast<char16_t>(text[i + 1]);
    if (c > 0xDBFF || low < 0xDC00 || low > 0xDFFF)
      return newError("Invalid surrogate pair at position " + std::to_string(i));
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
    ++i;
  }
  return out;
}

template <class Char>
Result<std::string> decodeUtf32(const Char* text) {
  std::string out;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    // wchar_t is signed here: a negative value arrives above U+10FFFF.
    const char32_t c = static_cast<char32_t>(text[i]);
    if (c > 0x10FFFF || isSurrogate(c)) return newError("Invalid rune at position " + std::to_string(i));
    appendUtf8(out, c);
  }
  return out;
}

}  // namespace

Result<std::string> wchar2ToString(const char16_t* text) { return decodeUtf16(text); }

Result<std::string> wchar4ToString(const char32_t* text) { return decodeUtf32(text); }

void requireSupportedWideWidth(std::size_t width) {
  if (width != 2 && width != 4) throw Fault("Invalid sizeof(wchar_t) = " + std::to_string(width));
}

std::u16string stringToWchar2(std::string_view text) {
  std::u16string out;
  // The byte count is an upper bound: four bytes give at most two units after valid decoding, and
  // an invalid byte gives one.
  out.reserve(text.size());
  for (std::size_t position = 0; position < text.size();) {
    char32_t c = decodeOne(text, position);
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // The reverse of the pairing above: 0x1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
  }
  return out;
}

std::u32string stringToWchar4(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t position = 0; position < text.size();) out += decodeOne(text, position);
  return out;
}

std::wstring StringToWcharT(std::string_view text) {
  // Must come first, since the else branch below would treat any width other than 2 as 4.
  requireSupportedWideWidth(PLIX10_SIZEOF_WCHAR_T);
  if constexpr (PLIX10_SIZEOF_WCHAR_T == 2) {
    std::u16string wide = stringToWchar2(text);
    // Each unit is converted on its own, so no pointer is reinterpreted as another character type.
    return std::wstring(wide.begin(), wide.end());
  } else {
    std::u32string wide = stringToWchar4(text);
    return std::wstring(wide.begin(), wide.end());
  }
}

Result<std::string> WcharTToString(const wchar_t* text) {
  requireSupportedWideWidth(PLIX10_SIZEOF_WCHAR_T);
  if constexpr (PLIX10_SIZEOF_WCHAR_T == 2)
    return decodeUtf16(text);
  else
    return decodeUtf32(text);
}

}  // namespace Plix10::Services::Plix
