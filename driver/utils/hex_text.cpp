/*
 * Converts between bytes and two-digit hexadecimal text, and renders raw bytes for reading.
 * Parsing and formatting are written once as templates over the character type, and the public
 * overloads for narrow and wide strings forward to them. Parsing is all or nothing: one bad token
 * discards the bytes already read.
 */
#include "driver/utils/hex_text.h"

#include "driver/utils/string_utils.h"

namespace Plix10::Utils::StringUtils {

namespace {

// Gives 0 to 15 for a digit of either case and -1 otherwise. The comparison is made in the
// caller's own character type, so a wide character is never cut down to a byte that might look
// like a digit.
template <typename Char>
int hexValue(Char character) {
  if (character >= Char('0') && character <= Char('9')) return static_cast<int>(character - Char('0'));
  if (character >= Char('A') && character <= Char('F')) return static_cast<int>(character - Char('A')) + 10;
  if (character >= Char('a') && character <= Char('f')) return static_cast<int>(character - Char('a')) + 10;
  return -1;
}

template <typename Char>
std::vector<uint8_t> stringToArrayT(const std::basic_string<Char>& text, const std::basic_string<Char>& separators,
                                    bool* ok) {
  std::vector<std::basic_string<Char>> tokens;
  if (!separators.empty()) {
    // Empty pieces must not become tokens, since any token not two characters long fails the whole
    // text.
    tokens = split(text, separators, false);
  } else {
    // An odd length leaves a single character at the end: "0A1" gives "0A" and "1", and the second
    // is refused below.
    for (size_t i = 0; i < text.size(); i += 2) tokens.push_back(text.substr(i, 2));
  }

  std::vector<uint8_t> bytes;
  bytes.reserve(tokens.size());
  for (const auto& token : tokens) {
    // The size is tested before indexing, so a short token is never read past its end.
    const int high = token.size() == 2 ? hexValue(token[0]) : -1;
    const int low = token.size() == 2 ? hexValue(token[1]) : -1;
    if (high < 0 || low < 0) {
      if (ok) *ok = false;
      return {};
    }
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  if (ok) *ok = true;
  return bytes;
}

template <typename Char>
std::basic_string<Char> arrayToStringT(const uint8_t* bytes, uint32_t count, const std::basic_string<Char>& separator) {
  std::basic_string<Char> text;
  if (!bytes) return text;
  text.reserve(static_cast<size_t>(count) * (2 + separator.size()));
  for (uint32_t i = 0; i < count; ++i) {
    if (i != 0) text += separator;
    // A half byte is at most 15, so the lower-case digits at the end of the table are never
    // reached: 0xAB gives "AB".
    text += static_cast<Char>(HEXES[bytes[i] >> 4]);
    text += static_cast<Char>(HEXES[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace

bool isHexSymbol(char character) { return hexValue(character) >= 0; }
bool isHexSymbol(wchar_t character) { return hexValue(character) >= 0; }

std::vector<uint8_t> stringToArray(const std::string& text, const std::string& separators, bool* ok) {
  return stringToArrayT(text, separators, ok);
}
std::vector<uint8_t> stringToArray(const std::wstring& text, const std::wstring& separators, bool* ok) {
  return stringToArrayT(text, separators, ok);
}

std::wstring arrayToString(const uint8_t* bytes, uint32_t count, const std::wstring& separator) {
  return arrayToStringT(bytes, count, separator);
}
std::string arrayToCString(const uint8_t* bytes, uint32_t count, const std::string& separator) {
  return arrayToStringT(bytes, count, separator);
}

std::wstring bcd_bytes_to_string(const uint8_t* bytes, uint32_t count) { return arrayToString(bytes, count, L""); }

std::wstring printable(const uint8_t* bytes, int32_t length, Encodings::Encoding encoding) {
  std::wstring text;
  // The length is signed, and a negative one counts as empty.
  if (!bytes || length < 1) return text;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t byte = bytes[i];
    if (byte < 0x20 || byte == 0xFF) {
      text += format(L"[%02Xh]", static_cast<unsigned>(byte));
    } else {
      text += Encodings::to_wchar(std::string(1, static_cast<char>(byte)), encoding);
    }
  }
  return text;
}

}  // namespace Plix10::Utils::StringUtils
