#include "addin1c/text_conversions.h"

#include <cstdlib>
#include <cstring>

#include <utf8.h>

namespace Quen::Component1C::Utils {

int shortGetLength(const unsigned short* s) {
  if (!s) return 0;
  int length = 0;
  while (s[length]) ++length;
  return length;
}

std::vector<uint16_t> wstrToShort(const wchar_t* s, int length) {
  std::vector<uint16_t> units;
  if (!s) return units;
  if (length == 0) {
    // The terminator comes along, so the vector can be handed on as a C text.
    for (const wchar_t* c = s;; ++c) {
      units.push_back(static_cast<uint16_t>(*c));
      if (*c == 0) break;
    }
    return units;
  }
  units.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) units.push_back(static_cast<uint16_t>(s[i]));
  return units;
}

std::wstring shortToWstr(const unsigned short* s, int length) {
  if (!s) return {};
  if (length == 0) length = shortGetLength(s);
  std::wstring text;
  text.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) text.push_back(static_cast<wchar_t>(s[i]));
  return text;
}

WCHAR_T* wstrToShortAlloc(IMemoryManager* memory, const std::wstring& s, unsigned int* length) {
  if (length) *length = 0;
  if (s.empty()) return nullptr;
  const size_t count = s.size();
  const size_t bytes = 2 * count + 2;
  void* block = nullptr;
  if (memory) {
    // The host frees what it receives with its own allocator, so a block from
    // any other heap would be freed wrongly: a refusal gives no text at all.
    if (!memory->AllocMemory(&block, static_cast<unsigned long>(bytes)) || !block) return nullptr;
  } else {
    block = std::calloc(1, bytes);
    if (!block) return nullptr;
  }
  auto* units = static_cast<WCHAR_T*>(block);
  std::vector<uint16_t> converted = wstrToShort(s.data(), static_cast<int>(count));
  std::memcpy(units, converted.data(), count * sizeof(WCHAR_T));
  units[count] = 0;
  if (length) *length = static_cast<unsigned int>(count);
  return units;
}

tVariant wstrToShortAllocTVariant(IMemoryManager* memory, const std::wstring& s) {
  tVariant v{};
  unsigned int length = 0;
  v.pwstrVal = wstrToShortAlloc(memory, s, &length);
  v.wstrLen = length;
  v.vt = VTYPE_PWSTR;
  return v;
}

template <class CharT>
std::string wideToUtf8(std::basic_string_view<CharT> s) {
  std::string out;
  out.reserve(s.size());
  try {
    for (CharT c : s) {
      const auto code = static_cast<uint32_t>(static_cast<std::make_unsigned_t<CharT>>(c));
      // ASCII needs no encoder: tasks and answers are mostly ASCII.
      if (code < 0x80) {
        out.push_back(static_cast<char>(code));
        continue;
      }
      // Each element is a code point of its own; the validating encoder
      // throws at a surrogate or beyond U+10FFFF, which ends the text.
      utf8::append(code, std::back_inserter(out));
    }
  } catch (const utf8::exception&) {
  }
  return out;
}

template <class CharT>
std::basic_string<CharT> utf8ToWide(std::string_view s) {
  std::basic_string<CharT> out;
  out.reserve(s.size());  // never more characters than bytes
  auto it = s.begin();
  // A byte-order mark goes only when something follows it: the three bytes
  // alone are the character U+FEFF.
  if (s.size() >= 4 && static_cast<unsigned char>(s[0]) == 0xEF && static_cast<unsigned char>(s[1]) == 0xBB &&
      static_cast<unsigned char>(s[2]) == 0xBF)
    it += 3;
  try {
    while (it != s.end()) {
      if (static_cast<unsigned char>(*it) < 0x80)
        out.push_back(static_cast<CharT>(*it++));
      else
        out.push_back(static_cast<CharT>(utf8::next(it, s.end())));
    }
  } catch (const utf8::exception&) {
  }
  return out;
}

template std::string wideToUtf8<wchar_t>(std::wstring_view);
template std::string wideToUtf8<char16_t>(std::u16string_view);
template std::wstring utf8ToWide<wchar_t>(std::string_view);
template std::u16string utf8ToWide<char16_t>(std::string_view);

std::string wstrToUtf8(const std::wstring& s) { return wideToUtf8<wchar_t>(s); }

std::wstring utf8ToWstr(const std::string& s) { return utf8ToWide<wchar_t>(s); }

// Bytes 0x80 to 0xFF of code page 866.
const wchar_t kCp866Table[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

char wchar_to_char(wchar_t c, const wchar_t* table) {
  if (static_cast<uint32_t>(c) <= 0x7F) return static_cast<char>(c);
  for (int i = 0; i < 128; ++i)
    if (table[i] == c) return static_cast<char>(0x80 + i);
  return ' ';
}

std::string wstrToCP866(const std::wstring& s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) out.push_back(wchar_to_char(c, kCp866Table));
  return out;
}

}  // namespace Quen::Component1C::Utils
