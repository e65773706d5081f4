/*
 * Cleans up typed server addresses and tells whether two of them lead to the same server.
 * sameServer reduces both sides to scheme, host and port through origin and compares these, so
 * path, query and user name have no influence. Trimming is a separate step that sameServer does
 * not perform.
 */
#include "trevo/cmd/gui/api/server_address.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "trevo/pkg/settings/settings.h"

namespace Trevo::Gui {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::tuple<std::string, std::string, std::string> origin(const std::string& address) {
  const std::string url = Settings::withScheme(address);
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return {};
  const std::string scheme = lower(url.substr(0, schemeEnd));
  std::string authority = url.substr(schemeEnd + 3);
  // The path goes first, so that an "@" or ":" inside it is not taken for part of the authority.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  authority = authority.substr(authority.find('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
  std::string host = authority;
  std::string port;
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // A colon inside IPv6 brackets is no port separator: "[::1]" has no port, "[::1]:8080" has port
  // 8080. The brackets stay in the host.
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  // Also covers "host:" with nothing after the colon. Schemes other than http and https keep an
  // empty port.
  if (port.empty()) port = scheme == "http" ? "80" : scheme == "https" ? "443" : "";
  return {scheme, lower(host), port};
}

}  // namespace

// " //host/api/ " becomes "host/api"; slashes inside stay. Text of only blanks, or of only slashes
// between blanks, gives an empty string.
std::string trimServerAddress(const std::string& address) {
  const char* const blanks = " \t\r\n\v\f";
  const auto first = address.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  std::string trimmed = address.substr(first, address.find_last_not_of(blanks) - first + 1);
  const auto start = trimmed.find_first_not_of("/\\");
  if (start == std::string::npos) return {};
  return trimmed.substr(start, trimmed.find_last_not_of("/\\") - start + 1);
}

bool sameServer(const std::string& left, const std::string& right) { return origin(left) == origin(right); }

}  // namespace Trevo::Gui
