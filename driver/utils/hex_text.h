// Bytes as hexadecimal text and back, and bytes of a command made readable for
// a log line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/utils/encodings.h"

namespace Plix10::Utils::StringUtils {

// The 22 hexadecimal digits: 0-9, A-F, a-f.
inline constexpr char HEXES[] = "0123456789ABCDEFabcdef";
inline constexpr wchar_t WHEXES[] = L"0123456789ABCDEFabcdef";

bool isHexSymbol(char character);
bool isHexSymbol(wchar_t character);

// Reads bytes written as two hexadecimal digits each. With separators the
// tokens are the non-empty pieces between them; without, consecutive pairs.
// Any bad token gives an empty list and a false flag; an empty text (or one of
// separators only) gives an empty list and a true flag. `ok` may be null.
std::vector<uint8_t> stringToArray(const std::string& text, const std::string& separators, bool* ok = nullptr);
std::vector<uint8_t> stringToArray(const std::wstring& text, const std::wstring& separators, bool* ok = nullptr);

// Two upper-case hexadecimal digits per byte, with the separator between bytes.
std::wstring arrayToString(const uint8_t* bytes, uint32_t count, const std::wstring& separator);
std::string arrayToCString(const uint8_t* bytes, uint32_t count, const std::string& separator);

// The digits of BCD bytes, high half first (not checked to be decimal).
std::wstring bcd_bytes_to_string(const uint8_t* bytes, uint32_t count);

// Bytes 0x20-0xFE decoded one by one in `encoding`; bytes below 0x20 and 0xFF
// as "[%02Xh]". Suits the single-byte code pages of the register.
std::wstring printable(const uint8_t* bytes, int32_t length, Encodings::Encoding encoding);

}  // namespace Plix10::Utils::StringUtils
