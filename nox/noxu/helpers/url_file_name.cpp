/*
 * Reduces an address to its path by cutting text away, decodes the percent escapes, and takes what
 * follows the last slash. The cutting comes before the decoding, so an escaped "?" or "#" stays
 * part of the path, while an escaped "/" separates segments like a plain one.
 */
#include "nox/noxu/helpers/url_file_name.h"

#include <iostream>

#include "services/platform/go_format.h"

namespace Nox::Noxu::Helpers {

using Plix10::Services::newError;

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Plix10::Services::Result<std::string> urlPath(std::string_view address) {
  for (const char c : address)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return newError("parse " + Plix10::Services::goQuote(address) + ": net/url: invalid control character in URL");
  std::string_view rest = address.substr(0, address.find('#'));
  rest = rest.substr(0, rest.find('?'));
  // scheme://authority/path, or a bare path.
  if (const auto colon = rest.find(':'); colon != std::string_view::npos && rest.find('/') > colon) {
    // A colon ends a scheme only when it comes before the first slash; "a/b:c" keeps its colon.
    rest.remove_prefix(colon + 1);
    if (rest.starts_with("//")) {
      rest.remove_prefix(2);
      const auto slash = rest.find('/');
      // An authority with no slash after it leaves an empty path, so a host is not mistaken for a
      // file name.
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Digits missing at the end of the text count as invalid. For "%20" the values are 2 and 0,
    // giving 2 * 16 + 0 = 32, a space.
    const int high = i + 1 < rest.size() ? hexValue(rest[i + 1]) : -1;
    const int low = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
    if (high < 0 || low < 0)
      return newError("parse " + Plix10::Services::goQuote(address) + ": invalid URL escape " +
                      Plix10::Services::goQuote(rest.substr(i, 3)));
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return path;
}

std::string GetFileNameFromURL(std::string_view address) {
  auto path = urlPath(address);
  if (!path.ok()) {
    std::cout << "Ошибка при парсинге URL: " << Plix10::Services::errorText(path.error()) << std::endl;
    return {};
  }
  const auto slash = path->rfind('/');
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

}  // namespace Nox::Noxu::Helpers
