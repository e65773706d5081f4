/*
 * Decides for each API request whether its peer may go on. remoteAccessCheck returns a function
 * that gives false to let the request through and true once it has written a refusal itself.
 * Loopback is tested first, then the stored password hash, and the list of read-only routes counts
 * only when there is no hash.
 */
#include "trevo/cmd/gui/api/remote_access.h"

#include <regex>

#include <httplib.h>
#include <openssl/evp.h>

#include "trevo/cmd/gui/api/gui_password.h"
#include "trevo/pkg/server/access_guard.h"

namespace Trevo::Gui {

namespace {

// The whole path must match, with an optional extension: "/api/v1/info.json" passes,
// "/api/v1/task_cancel/qas" does not. A new route stays closed to remote peers without a password
// until it is listed here.
bool changesNothing(const httplib::Request& request) {
  static const std::regex readOnly(
      "/api/v1/(service_info|version|versions|info|config|tasks/[^/]+|get_srvs_infos)(\\.[A-Za-z0-9]+)?");
  return request.method == "GET" && std::regex_match(request.path, readOnly);
}

std::optional<std::string> base64Decode(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  // Padding is one or two "=" at the very end. The decoder reads "="
  // elsewhere as data, and "====" would make more padding than bytes.
  size_t padding = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it) ++padding;
  // "a=b=" has one "=" at the end but its first at index 1, before index 3, so it is refused.
  if (padding > 2 || text.find('=') < text.size() - padding) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  // EVP_DecodeBlock counts padding as zero bytes: "Og==" gives 3 bytes, and taking off the 2 for
  // padding leaves ":".
  if (length < 0 || size_t(length) != out.size()) return std::nullopt;
  out.resize(out.size() - padding);
  return out;
}

}  // namespace

std::optional<std::string> basicPassword(const std::string& authorization) {
  const std::string scheme = "basic ";
  if (authorization.size() <= scheme.size()) return std::nullopt;
  // The scheme name is compared without regard to case, and its trailing space has to be there
  // too.
  for (size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(authorization[i])) != scheme[i]) return std::nullopt;
  std::string encoded = authorization.substr(scheme.size());
  // If only spaces follow, this erases everything and base64Decode refuses the empty text.
  encoded.erase(0, encoded.find_first_not_of(' '));
  auto decoded = base64Decode(encoded);
  if (!decoded) return std::nullopt;
  // Split at the first colon, so a password may contain colons: "a:b:c" gives "b:c".
  const auto colon = decoded->find(':');
  if (colon == std::string::npos) return std::nullopt;
  return decoded->substr(colon + 1);
}

Server::ApiAccessCheck remoteAccessCheck(std::filesystem::path dataDir) {
  return [dataDir = std::move(dataDir)](const httplib::Request& request, const std::string& peer,
                                        httplib::Response& response) {
    if (Server::isLoopbackPeer(peer)) return false;
    // Once a hash is stored, a remote peer needs the password for the read-only routes as well.
    if (const auto hash = storedGuiPasswordHash(dataDir)) {
      const auto password = basicPassword(request.get_header_value("Authorization"));
      if (password && passwordMatches(*password, *hash)) return false;
      response.set_header("WWW-Authenticate", kBasicChallenge);
      Server::answerError(response, 401, "требуется пароль");
      return true;
    }
    if (changesNothing(request)) return false;
    Server::answerError(response, 403, "доступ запрещён");
    return true;
  };
}

}  // namespace Trevo::Gui
