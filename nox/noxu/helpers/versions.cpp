/*
 * Compares version texts and finds an installed program's version in the uninstall registry. A
 * comparison splits each text into dotted components and an optional suffix, decides by the first
 * differing component, and looks at the suffixes only when the components are equal. The registry
 * search folds case with lowerCase on both sides before matching. The UTF-8 decoder serves both
 * halves: component values and case folding work on code points, not bytes.
 */
#include "nox/noxu/helpers/versions.h"

#include <cstdint>
#include <vector>

namespace Nox::Noxu::Helpers {
namespace {

// Decodes one UTF-8 sequence at pos; an invalid byte reads as U+FFFD and
// advances by one, as Go's range over a string does.
char32_t nextCodePoint(std::string_view text, size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  // The leading bits give the length: 110 means two bytes, 1110 three and 11110 four. A
  // continuation byte in first place gives 0.
  int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
  if (length == 0 || pos + static_cast<size_t>(length) > text.size()) {
    ++pos;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the first byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four. A single byte is taken whole, since the shift would drop one of its bits.
  char32_t code = length == 1 ? byte : byte & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + static_cast<size_t>(i)]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    code = (code << 6) | (next & 0x3F);
  }
  pos += static_cast<size_t>(length);
  return code;
}

// The reverse of nextCodePoint: U+0410 becomes 0xC0 | 0x10 and 0x80 | 0x10, the bytes D0 90.
void appendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Gives at least one part, and keeps empty ones: "1..2" gives "1", "" and "2". The parts are views
// into the text, which has to outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t found; (found = text.find(separator, start)) != std::string_view::npos; start = found + 1)
    parts.push_back(text.substr(start, found - start));
  parts.push_back(text.substr(start));
  return parts;
}

// The component's value: every character counts as a digit (its code point
// less '0'), in wrapping 32-bit arithmetic, so "1a" is 59 and nothing fails.
int32_t componentValue(std::string_view component) {
  // Unsigned, because overflow is defined to wrap there but is undefined for signed numbers.
  uint32_t value = 0;
  for (size_t pos = 0; pos < component.size();)
    value = value * 10u + static_cast<uint32_t>(nextCodePoint(component, pos)) - 48u;
  return static_cast<int32_t>(value);
}

struct SplitVersion {
  std::vector<std::string_view> components;
  std::string_view suffix;
  // Tells "1.0-", which has an empty suffix, from "1.0", which has none.
  bool hasSuffix = false;
};

SplitVersion splitVersion(std::string_view version) {
  SplitVersion made;
  // Only the first dash splits, so "1.2.3-beta-2" has the suffix "beta-2".
  const auto dash = version.find('-');
  if (dash != std::string_view::npos) {
    made.suffix = version.substr(dash + 1);
    made.hasSuffix = true;
    version = version.substr(0, dash);
  }
  made.components = split(version, '.');
  return made;
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  const auto left = splitVersion(a);
  const auto right = splitVersion(b);
  const size_t positions = std::max(left.components.size(), right.components.size());
  for (size_t i = 0; i < positions; ++i) {
    // A missing component counts as 0, which makes "1.2" equal to "1.2.0".
    const int32_t x = i < left.components.size() ? componentValue(left.components[i]) : 0;
    const int32_t y = i < right.components.size() ? componentValue(right.components[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal components the version without a suffix is the higher one: "2.0.0-rc1" is below
  // "2.0.0".
  if (left.hasSuffix != right.hasSuffix) return left.hasSuffix ? -1 : 1;
  if (left.suffix == right.suffix) return 0;
  return left.suffix < right.suffix ? -1 : 1;
}

std::string lowerCase(std::string_view text) {
  std::string lowered;
  lowered.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    char32_t code = nextCodePoint(text, pos);
    // U+FFFD can also stand in the text itself, but there it takes three bytes; an advance of one
    // byte marks a decoding failure.
    if (code == 0xFFFD && pos == start + 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
      lowered += text[start];  // an invalid byte stays as it was
      continue;
    }
    // Covers ASCII, the Latin-1 capitals without the multiplication sign at 0xD7, and the Cyrillic
    // capitals, which lie 0x20 below their small letters. U+0400 to U+040F lie 0x50 below theirs,
    // so U+0401 becomes U+0451. Other characters stay unchanged.
    if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7) ||
        (code >= 0x410 && code <= 0x42F))
      code += 0x20;
    else if (code >= 0x400 && code <= 0x40F)
      code += 0x50;
    appendUtf8(lowered, code);
  }
  return lowered;
}

Plix10::Services::Result<std::string> GetInstalledAppVersion(const std::string& name,
                                                             const Plix10::Services::RegistryReader& registry) {
  const std::string uninstall = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  auto subKeys = registry.subKeyNames(uninstall);
  if (!subKeys.ok()) return subKeys.error();
  const std::string wanted = lowerCase(name);
  for (const auto& subKey : *subKeys) {
    const std::string key = uninstall + "\\" + subKey;
    auto displayName = registry.stringValue(key, "DisplayName");
    // The wanted name may stand anywhere in the display name, and an empty one matches each entry
    // that has a display name.
    if (!displayName.ok() || lowerCase(*displayName).find(wanted) == std::string::npos) continue;
    auto version = registry.stringValue(key, "DisplayVersion");
    // The first matching entry with a version wins, in the order the registry lists the subkeys; a
    // match without one does not end the search.
    if (version.ok()) return *version;
  }
  return Plix10::Services::newError("приложение '" + name + "' не найдено в реестре");
}

}  // namespace Nox::Noxu::Helpers
