/*
 * Checks text and numbers from client records and answers only yes or no. The checks against the
 * caller's lists need an exact match, so an empty list refuses every value. The URL check first
 * refuses forbidden bytes and broken escapes in the whole text, then cuts it into scheme,
 * authority, host and port and checks those pieces in turn.
 */
#include "korvel/pkg/common/input_checks.h"

#include <algorithm>
#include <cctype>

namespace Korvel::Common {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts keep bytes from 0x80 up from reaching tolower as negative values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// What a URL parser refuses anywhere in the text.
bool hasForbiddenByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == ' ';
  });
}

// "%" must start a pair of hexadecimal digits.
bool validEscapes(std::string_view text) {
  // For "%4" at i = 0, i + 2 is 2 and so is the size, so the escape is cut short and refused;
  // "%41" has size 3 and passes.
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return false;
  return true;
}

}  // namespace

bool isDeviceID(std::string_view text) {
  return !text.empty() && text.size() <= 16 && std::all_of(text.begin(), text.end(), [](char c) {
    return isAsciiLetter(c) || isDigit(c) || c == '_' || c == '-';
  });
}

bool isMac(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() != 17) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Positions 2, 5, 8, 11 and 14 hold the colons; the other twelve of the 17 hold the digits.
    const bool separator = i % 3 == 2;
    if (separator ? text[i] != ':' : !isHex(text[i])) return false;
  }
  return true;
}

bool isUrl(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || hasForbiddenByte(text) || !validEscapes(text)) return false;
  const std::string_view scheme = text.substr(0, colon);
  if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https")) return false;
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return true;
  // The authority: an optional user part, a host and an optional port.
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The last "@" ends the user part, so a colon before it, as in "name:word@host", is not taken
  // for the port's.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A bracketed host, as in "[::1]:8080", holds colons of its own, so it is handled before the
  // search for the port colon. After the bracket there may be nothing, or ":" and digits.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    authority.remove_prefix(close + 1);
    return authority.empty() ||
           (authority.front() == ':' && std::all_of(authority.begin() + 1, authority.end(), isDigit));
  }
  if (const size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
    const std::string_view port = authority.substr(portColon + 1);
    // all_of is true for an empty range, so "host:" without a port number passes.
    if (!std::all_of(port.begin(), port.end(), isDigit)) return false;
    authority = authority.substr(0, portColon);
  }
  return std::none_of(authority.begin(), authority.end(), [](char c) {
    return c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' || c == '\\' || c == '^' || c == '`';
  });
}

bool isValidModel(uint32_t model, const InputLists& lists) {
  return std::find(lists.models.begin(), lists.models.end(), model) != lists.models.end();
}

bool isValidPort(std::string_view port, const InputLists& lists) {
  return std::find(lists.ports.begin(), lists.ports.end(), port) != lists.ports.end();
}

bool isValidBaudRate(uint32_t rate, const InputLists& lists) {
  return std::find(lists.baudRates.begin(), lists.baudRates.end(), rate) != lists.baudRates.end();
}

bool isValidOfdChannel(std::string_view channel, const InputLists& lists) {
  return std::find(lists.ofdChannels.begin(), lists.ofdChannels.end(), channel) != lists.ofdChannels.end();
}

// The euro sign, bytes E2 82 AC, counts once: 82 and AC have the top bits 10 and are skipped.
bool isAtMostCharacters(std::string_view text, size_t limit) {
  // Continuation bytes do not start a character.
  const auto characters =
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  return static_cast<size_t>(characters) <= limit;
}

}  // namespace Korvel::Common
