#include "driver/utils/encodings.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "driver/platform/utf8.h"
#include "driver/utils/code_pages.h"

namespace Plix10::Utils {

namespace {

// A page's characters sorted with the byte of each, so that encoding a
// character is a binary search instead of a scan of the page. Sorting by
// (character, byte) keeps the first-match rule: the lowest byte of a
// character that the page lists twice comes first.
template <size_t N>
struct ReversePage {
  struct Entry {
    wchar_t character;
    uint8_t byte;
    constexpr bool operator<(const Entry& other) const {
      return character != other.character ? character < other.character : byte < other.byte;
    }
  };
  std::array<Entry, N> entries{};

  constexpr ReversePage(const std::array<wchar_t, N>& page, unsigned firstByte) {
    for (size_t i = 0; i < N; ++i) entries[i] = {page[i], static_cast<uint8_t>(firstByte + i)};
    std::sort(entries.begin(), entries.end());
  }

  // The byte for `character`, or a space when the page lacks it.
  char find(wchar_t character) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), Entry{character, 0});
    return it != entries.end() && it->character == character ? static_cast<char>(it->byte) : ' ';
  }
};

constexpr ReversePage<128> kCp866Reverse(CodePages::kCp866, 0x80);
constexpr ReversePage<128> kCp1251Reverse(CodePages::kCp1251, 0x80);
constexpr ReversePage<256> kDevicePageAReverse(CodePages::kDevicePageA, 0x00);
constexpr ReversePage<256> kDevicePageBReverse(CodePages::kDevicePageB, 0x00);

const ReversePage<128>* reverseOfHighHalf(const wchar_t* highHalf) {
  if (highHalf == CodePages::kCp866.data()) return &kCp866Reverse;
  if (highHalf == CodePages::kCp1251.data()) return &kCp1251Reverse;
  return nullptr;
}

const ReversePage<256>* reverseOfPage(const wchar_t* page) {
  if (page == CodePages::kDevicePageA.data()) return &kDevicePageAReverse;
  if (page == CodePages::kDevicePageB.data()) return &kDevicePageBReverse;
  return nullptr;
}

// The register's page A has no guillemets or identity sign; print them as
// the nearest characters it has instead of spaces.
std::wstring devicePageAReplacements(const std::wstring& text) {
  std::wstring copy(text);
  for (wchar_t& c : copy) {
    if (c == L'\u00AB' || c == L'\u00BB') {
      c = L'"';
    } else if (c == L'\u2261') {
      c = L'=';
    }
  }
  return copy;
}

}  // namespace

std::string Encodings::to_char(const std::wstring& text, Encoding encoding) {
  if (text.empty()) return {};
  switch (encoding) {
    case Cp866:
      return wstr_to_str_table(text, CodePages::kCp866.data());
    case Cp1251:
      return wstr_to_str_table(text, CodePages::kCp1251.data());
    case Utf8:
      return wstr_to_utf8(text);
    case DevicePageA: {
      const std::wstring copy = devicePageAReplacements(text);
      return wstr_to_str_table_ex(copy.c_str(), CodePages::kDevicePageA.data(), -1);
    }
    case DevicePageB:  // the registers with page B are only read from
    default:
      return {};
  }
}

std::wstring Encodings::to_wchar(const std::string& bytes, Encoding encoding) {
  if (bytes.empty()) return {};
  switch (encoding) {
    case Cp866:
      return str_table_to_wstr(bytes, CodePages::kCp866.data());
    case Cp1251:
      return str_table_to_wstr(bytes, CodePages::kCp1251.data());
    case Utf8:
      return utf8_to_wstr(bytes);
    case DevicePageA:
      return str_table_to_wstr_ex(bytes, CodePages::kDevicePageA.data());
    case DevicePageB:
      return str_table_to_wstr_ex(bytes, CodePages::kDevicePageB.data());
    default:
      return {};
  }
}

char Encodings::wchar_to_char(wchar_t character, const wchar_t* highHalf) {
  if (static_cast<uint32_t>(character) <= 0x7F) return static_cast<char>(character);
  if (const auto* reverse = reverseOfHighHalf(highHalf)) return reverse->find(character);
  for (int i = 0; i < 128; ++i) {
    if (highHalf[i] == character) return static_cast<char>(0x80 + i);
  }
  return ' ';
}

std::string Encodings::wstr_to_str_table(const std::wstring& text, const wchar_t* highHalf) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out.push_back(wchar_to_char(c, highHalf));
  return out;
}

char Encodings::wchar_to_char_ex(wchar_t character, const wchar_t* page) {
  // The first matching byte wins, so a character listed twice (the spaces of
  // page A) always encodes to its lowest byte.
  if (const auto* reverse = reverseOfPage(page)) return reverse->find(character);
  for (int b = 0; b < 256; ++b) {
    if (page[b] == character) return static_cast<char>(b);
  }
  return ' ';
}

std::string Encodings::wstr_to_str_table_ex(const wchar_t* characters, const wchar_t* page, int count) {
  std::string out;
  if (characters == nullptr) return out;
  if (count < 0) {
    for (const wchar_t* c = characters; *c != L'\0'; ++c) out.push_back(wchar_to_char_ex(*c, page));
  } else {
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(wchar_to_char_ex(characters[i], page));
  }
  return out;
}

std::wstring Encodings::str_table_to_wstr(const std::string& bytes, const wchar_t* highHalf) {
  std::wstring out;
  out.reserve(bytes.size());
  for (char byte : bytes) {
    auto b = static_cast<unsigned char>(byte);
    out.push_back(b < 0x80 ? static_cast<wchar_t>(b) : highHalf[b - 0x80]);
  }
  return out;
}

std::wstring Encodings::str_table_to_wstr_ex(const std::string& bytes, const wchar_t* page) {
  std::wstring out;
  out.reserve(bytes.size());
  for (char byte : bytes) out.push_back(page[static_cast<unsigned char>(byte)]);
  return out;
}

std::string Encodings::wstr_to_utf8(const std::wstring& text) { return Utf8::fromWide(text); }

std::wstring Encodings::utf8_to_wstr(const std::string& bytes) { return Utf8::toWide(bytes); }

}  // namespace Plix10::Utils
