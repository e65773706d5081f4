/*
 * Decides whether an address may carry secrets or programs: https to any host, http only to this
 * computer. The decision rests on the text alone, with no name lookup: the URL is cut into scheme,
 * authority and host, and the host is judged as a name or a literal IP address. An accepted
 * address gives an empty Error, a refused one a message with the purpose and the address without
 * its user part. The redirect function applies the same check to each location it is given.
 */
#include "services/platform/secure_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

namespace Plix10::Services {

namespace {

// The length is compared first because a string_view need not end in a zero byte.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The scheme's length including "://", or 0 when there is none.
size_t schemeLength(std::string_view url) {
  const auto at = url.find("://");
  if (at == std::string_view::npos || at == 0) return 0;
  // A scheme starts with a letter; digits, plus, minus and point may follow. This also refuses a
  // relative address whose query holds a full URL, since the slash or question mark before its
  // "://" is not allowed.
  for (size_t i = 0; i < at; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return 0;
  }
  return at + 3;
}

// The authority of the URL without its user part.
std::string_view authorityOf(std::string_view url, size_t scheme) {
  std::string_view rest = url.substr(scheme);
  // Cut before looking for "@", so that one in the path or query is not taken for the end of a
  // user part. The last "@" counts: in "localhost@other" the host is "other".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const auto at = rest.rfind('@');
  return at == std::string_view::npos ? rest : rest.substr(at + 1);
}

// The URL as it may be shown: a user part ("user:password@") is left out.
std::string shownUrl(std::string_view url) {
  const size_t scheme = schemeLength(url);
  // Without a scheme there is no telling where an authority would begin, so the text is shown
  // whole.
  if (scheme == 0) return std::string(url);
  std::string_view rest = url.substr(scheme);
  const auto end = rest.find_first_of("/?#");
  const auto at = rest.substr(0, end).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, scheme)) + std::string(rest.substr(at + 1));
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // The exact length keeps longer names that merely begin with "localhost" from passing.
  if (host.size() == 9 && startsWithNoCase(host, "localhost")) return true;
  if (host.size() == 10 && startsWithNoCase(host, "localhost.")) return true;
  // inet_pton needs a string that ends in a zero byte, which a view does not promise.
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  // ::ffff:127.x.x.x, an IPv4 loopback address in IPv6 form.
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string urlHost(std::string_view url) {
  const size_t scheme = schemeLength(url);
  if (scheme == 0) return {};
  const std::string_view authority = authorityOf(url, scheme);
  // Handled before the port is cut off, because an IPv6 address has colons of its own:
  // "[::1]:8080" gives "::1". A missing closing bracket gives an empty host, which is not
  // loopback.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    return close == std::string_view::npos ? std::string() : std::string(authority.substr(1, close - 1));
  }
  return std::string(authority.substr(0, authority.find(':')));
}

Error checkSecureAddress(std::string_view url, std::string_view purpose) {
  const size_t scheme = schemeLength(url);
  if (scheme != 0 && startsWithNoCase(url, "https://")) return {};
  if (scheme != 0 && startsWithNoCase(url, "http://") && isLoopbackHost(urlHost(url))) return {};
  return newError(std::string(purpose) + ": адрес \"" + shownUrl(url) +
                  "\" отклонён - соединение, передающее секреты или программы, допускается только по https:// "
                  "(http:// - только к этому компьютеру: localhost, 127.0.0.0/8, ::1)");
}

std::function<Error(const std::string& location)> secureRedirects(std::string purpose) {
  // The purpose is moved into the function object, so it lives as long as the check does.
  return [purpose = std::move(purpose)](const std::string& location) { return checkSecureAddress(location, purpose); };
}

}  // namespace Plix10::Services
