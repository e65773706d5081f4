/*
 * Implements the helpers as plain functions that keep no state between calls. The split overloads
 * pass their work to splitT from the header and the join overloads to joinT here, so narrow and
 * wide text follow the same rules. Environment values and printed XML are handled as UTF-8 and
 * widened on the way out.
 */
#include "addin1c/string_utils.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <tinyxml2.h>

#include "addin1c/text_conversions.h"

namespace Quen::Component1C::Utils {

std::vector<std::string> split(const std::string& text, char separator, bool keepEmpty) {
  return splitT<char>(text, std::string(1, separator), keepEmpty);
}

std::vector<std::string> split(const std::string& text, const std::string& separators, bool keepEmpty) {
  return splitT<char>(text, separators, keepEmpty);
}

std::vector<std::wstring> split(const std::wstring& text, const std::wstring& separators, bool keepEmpty) {
  return splitT<wchar_t>(text, separators, keepEmpty);
}

namespace {

template <class CharT>
std::basic_string<CharT> joinT(const std::vector<std::basic_string<CharT>>& parts,
                               const std::basic_string<CharT>& separator) {
  std::basic_string<CharT> out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes before each part but the first, so no parts give an empty string and
    // empty parts still get their separators.
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// Gives the six-bit value of a Base64 character, or -1 for any other, '=' included, which is what
// ends decoding.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  return joinT(parts, separator);
}

std::wstring join(const std::vector<std::wstring>& parts, const std::wstring& separator) {
  return joinT(parts, separator);
}

std::string decode64(const std::string& text) {
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value = base64Value(c);
    if (value < 0) break;
    // Four characters fill 24 bits, the first one highest. QUJD has the values 16, 20, 9 and 3,
    // which make 0x414243, the bytes ABC.
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      bytes.push_back(static_cast<char>((bits >> 16) & 0xFF));
      bytes.push_back(static_cast<char>((bits >> 8) & 0xFF));
      bytes.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      count = 0;
    }
  }
  // A last group of two or three characters carries one or two bytes.
  if (count == 2) {
    // Two characters hold 12 bits: the top 8 are the byte and the low 4 are dropped. Three hold
    // 18, of which the low 2 are dropped. A single leftover character has too few bits for a byte
    // and is ignored.
    bytes.push_back(static_cast<char>((bits >> 4) & 0xFF));
  } else if (count == 3) {
    bytes.push_back(static_cast<char>((bits >> 10) & 0xFF));
    bytes.push_back(static_cast<char>((bits >> 2) & 0xFF));
  }
  return bytes;
}

// An unset variable and an empty one both come back as an empty string.
std::wstring getenv(const std::wstring& name) {
  const char* value = std::getenv(wstrToUtf8(name).c_str());
  return value ? utf8ToWstr(value) : std::wstring();
}

std::wstring homeDirectory() {
  // The driver writes its logs into VKD10_HOME when it is set: 1C is shown
  // that folder, not one where no log appears.
  const std::wstring driverHome = getenv(L"VKD10_HOME");
  if (!driverHome.empty()) return driverHome.back() == L'/' ? driverHome : driverHome + L'/';
  return getenv(L"HOME") + L"/.quen/vkd10/";
}

void msleep(int milliseconds) {
  if (milliseconds <= 0) return;
  // The nanosecond field must stay below one second, hence the split: 1500 becomes 1 s and
  // 500000000 ns.
  timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // On a signal nanosleep stores the time left in remaining, which is then the span of the next
  // try; any other error ends the loop.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

std::wstring documentToString(const tinyxml2::XMLDocument& document) {
  tinyxml2::XMLPrinter printer(nullptr, false, 0);
  document.Print(&printer);
  // CStrSize counts the closing zero, which must not become part of the text.
  return utf8ToWstr(
      std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0)));
}

bool HostBigEndian() { return false; }

}  // namespace Quen::Component1C::Utils
