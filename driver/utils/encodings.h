// Conversions between the driver's wide text and the byte encodings of the
// outside world: UTF-8 and the single-byte code pages of cash registers.
// No conversion ever raises an error.
#pragma once

#include <string>

namespace Plix10::Utils {

class Encodings {
 public:
  // Fixed to int: a number from the C interface outside the list is a valid
  // value of the type and converts to nothing.
  enum Encoding : int { Cp866 = 0, Cp1251 = 1, Utf8 = 2, DevicePageA = 3, DevicePageB = 4 };

  static std::string to_char(const std::wstring& text, Encoding encoding);
  static std::wstring to_wchar(const std::string& bytes, Encoding encoding);

  static std::string wstr_to_utf8(const std::wstring& text);
  static std::wstring utf8_to_wstr(const std::string& bytes);

  // Single-byte pages: `highHalf` has the 128 code points of bytes 0x80-0xFF,
  // `page` the 256 code points of every byte value (the built-in pages are
  // in driver/utils/code_pages.h).
  static char wchar_to_char(wchar_t character, const wchar_t* highHalf);
  static std::string wstr_to_str_table(const std::wstring& text, const wchar_t* highHalf);
  static char wchar_to_char_ex(wchar_t character, const wchar_t* page);
  static std::string wstr_to_str_table_ex(const wchar_t* characters, const wchar_t* page, int count);
  static std::wstring str_table_to_wstr(const std::string& bytes, const wchar_t* highHalf);
  static std::wstring str_table_to_wstr_ex(const std::string& bytes, const wchar_t* page);
};

}  // namespace Plix10::Utils
