#include "driver/platform/utf8.h"

#include <algorithm>
#include <cstdint>

namespace Plix10::Utils::Utf8 {

namespace {

bool isWideScalarValue(uint32_t cp) { return cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF); }

}  // namespace

bool appendFromWide(std::string& out, const wchar_t* text, size_t count) {
  // Every log line passes here: the bytes gather on the stack and go to the
  // string a chunk at a time, instead of growing it a byte at a time.
  char chunk[256];
  size_t used = 0;
  size_t i = 0;
  while (i < count) {
    // Most of a line is ASCII: a run of it is copied byte for byte, with one
    // test per character and none of the wider forms' checks.
    if (static_cast<uint32_t>(text[i]) < 0x80) {
      if (used == sizeof(chunk)) {
        out.append(chunk, used);
        used = 0;
      }
      const size_t end = i + std::min(count - i, sizeof(chunk) - used);
      while (i < end && static_cast<uint32_t>(text[i]) < 0x80) chunk[used++] = static_cast<char>(text[i++]);
      continue;
    }
    const auto cp = static_cast<uint32_t>(text[i++]);
    // A surrogate or a value past U+10FFFF is no character: the text ends here.
    if (!isWideScalarValue(cp)) {
      out.append(chunk, used);
      return false;
    }
    if (used > sizeof(chunk) - 4) {
      out.append(chunk, used);
      used = 0;
    }
    if (cp < 0x800) {
      chunk[used++] = static_cast<char>(0xC0 | (cp >> 6));
      chunk[used++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      chunk[used++] = static_cast<char>(0xE0 | (cp >> 12));
      chunk[used++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      chunk[used++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      chunk[used++] = static_cast<char>(0xF0 | (cp >> 18));
      chunk[used++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      chunk[used++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      chunk[used++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  out.append(chunk, used);
  return true;
}

std::string fromWide(const std::wstring& text) {
  std::string out;
  appendFromWide(out, text.data(), text.size());
  return out;
}

std::wstring toWide(const std::string& bytes) {
  std::wstring out;
  size_t i = 0;
  const size_t n = bytes.size();
  if (n > 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
      static_cast<unsigned char>(bytes[2]) == 0xBF) {
    i = 3;
  }
  out.reserve(n - i);
  while (i < n) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    uint32_t cp;
    size_t length;
    if (lead < 0x80) {
      cp = lead;
      length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      cp = lead & 0x1F;
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      cp = lead & 0x0F;
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      cp = lead & 0x07;
      length = 4;
    } else {
      break;
    }
    if (i + length > n) break;
    bool valid = true;
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid) break;
    // Overlong forms, surrogates and values past U+10FFFF end the text.
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) break;
    out.push_back(static_cast<wchar_t>(cp));
    i += length;
  }
  return out;
}

}  // namespace Plix10::Utils::Utf8
