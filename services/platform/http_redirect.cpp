/*
 * Builds the request that follows a redirect: method, body and headers come from the previous
 * request, without its credentials when the origin changes and without the headers describing a
 * body that is not repeated.
 */
#include "services/platform/http_redirect.h"

#include <strings.h>

namespace Plix10::Services {
namespace {

bool sameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "https://host:port" of an absolute address, user part included.
std::string_view originOf(std::string_view url) {
  const auto scheme = url.find("://");
  const auto start = scheme == std::string_view::npos ? 0 : scheme + 3;
  return url.substr(0, url.find_first_of("/?#", start));
}

bool isCredential(std::string_view name) {
  for (const char* credential : {"Authorization", "Proxy-Authorization", "Cookie", "Cookie2", "WWW-Authenticate"})
    if (sameNoCase(name, credential)) return true;
  return false;
}

bool describesBody(std::string_view name) {
  for (const char* header : {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"})
    if (sameNoCase(name, header)) return true;
  return false;
}

}  // namespace

bool isRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// `location` must be absolute: "/to" has an empty origin, so credentials would be dropped even for
// the same server.
HttpRequest redirectedRequest(const HttpRequest& previous, int status, const std::string& location) {
  HttpRequest next;
  next.url = location;
  const bool repeatsBody = status == 307 || status == 308;
  // A POST answered with 303 becomes a GET, while HEAD stays HEAD.
  next.method = repeatsBody || previous.method == "GET" || previous.method == "HEAD" ? previous.method : "GET";
  if (repeatsBody) next.body = previous.body;
  const bool sameOrigin = sameNoCase(originOf(previous.url), originOf(location));
  for (const auto& header : previous.headers) {
    if (!sameOrigin && isCredential(header.first)) continue;
    if (!repeatsBody && describesBody(header.first)) continue;
    next.headers.push_back(header);
  }
  return next;
}

}  // namespace Plix10::Services
