/*
 * Serves a folder of static files under a URL prefix, with index pages, folder listings and
 * redirects to one form of each address. FileServer mounts the routes; for a request it refuses
 * suspicious spellings, cleans the path, resolves it on disk and checks that the result is still
 * inside the root before anything is opened. These checks must stay in that order, since later
 * steps rely on the resolved path. The handlers share no changing state, just their own copies of
 * the prefix and root.
 */
#include "trevo/cmd/gui/api/file_server.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <httplib.h>

#include "services/platform/error.h"

namespace Trevo::Gui {
namespace fs = std::filesystem;

namespace {

// Raw routes are regular expressions, so a literal prefix must be escaped: "/v1.0" becomes
// "/v1\.0", which no longer matches "/v1x0".
std::string regexEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string contentTypeOf(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".ico", "image/vnd.microsoft.icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".xml", "text/xml; charset=utf-8"},
      {".pdf", "application/pdf"},
      {".wasm", "application/wasm"},
  };
  // The last extension decides, in any letter case: "LOGO.PNG" is a PNG image and "app.js.map" is
  // JSON. A name without a known extension is sent as plain bytes.
  const auto found = types.find(lower(file.extension().string()));
  return found == types.end() ? "application/octet-stream" : found->second;
}

// Uses gmtime_r because handlers may run on several threads and gmtime shares one buffer. Time 0
// gives "Thu, 01 Jan 1970 00:00:00 GMT"; the day and month names are English as long as the
// process keeps the C locale.
std::string httpDate(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

std::string htmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Encodes a name for use as a link. A space becomes %20, and "?" becomes %3F, as it would
// otherwise start a query; "&" and the single quote stay, so the result still needs HTML escaping.
std::string urlEscapedName(const std::string& name) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || std::string_view("-._~!$&'()*+,;=:@/").find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// Outside text may not name anything but a plain path inside the folder:
// an encoded separator, a backslash or a NUL ends the request with 404.
bool suspiciousTarget(const std::string& rawTarget, const std::string& decodedPath) {
  // The query is cut off first, so "%2F" in a parameter does not refuse the file. The raw text is
  // searched because a decoded "%2f" looks like any other slash; lower case catches both
  // spellings.
  const std::string raw = lower(rawTarget.substr(0, rawTarget.find('?')));
  for (const char* encoded : {"%2f", "%5c", "%00"})
    if (raw.find(encoded) != std::string::npos) return true;
  return decodedPath.find('\\') != std::string::npos || decodedPath.find('\0') != std::string::npos;
}

// Compares whole path elements, not text: with root /srv/www, the path /srv/www2/a fails because
// "www2" differs from "www". The root itself counts as inside. Both paths must be resolved
// beforehand, or ".." and links would defeat the comparison.
bool inside(const fs::path& root, const fs::path& candidate) {
  auto r = root.begin();
  auto c = candidate.begin();
  for (; r != root.end(); ++r, ++c)
    if (c == candidate.end() || *r != *c) return false;
  return true;
}

// Refused, missing and unreadable paths share this answer, so a client cannot tell them apart.
void notFound(httplib::Response& response) {
  response.status = 404;
  response.set_content("404 page not found\n", "text/plain; charset=utf-8");
}

void redirect(httplib::Response& response, const std::string& location) {
  response.status = 301;
  response.set_header("Location", location);
}

void listing(const fs::path& folder, httplib::Response& response) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    // The slash makes the link lead straight to the folder's own address, without a redirect. It
    // is added before sorting and so takes part in the order.
    if (entry.is_directory(error)) name += "/";
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  std::ostringstream html;
  html << "<pre>\n";
  for (const auto& name : names)
    html << "<a href=\"" << htmlEscaped(urlEscapedName(name)) << "\">" << htmlEscaped(name) << "</a>\n";
  html << "</pre>\n";
  response.status = 200;
  response.set_content(html.str(), "text/html; charset=utf-8");
}

void sendFile(const fs::path& file, httplib::Response& response) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    notFound(response);
    return;
  }
  std::ostringstream content;
  // The whole file is held in memory while it is answered.
  content << in.rdbuf();
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) response.set_header("Last-Modified", httpDate(info.st_mtime));
  response.set_header("Accept-Ranges", "bytes");
  // The status stays unset: the frame then answers a Range request from
  // this body with 206 and any other with 200.
  response.set_content(content.str(), contentTypeOf(file));
}

}  // namespace

// Resolves dots by text alone, without looking at the disk: "/a/./b//../c/" gives "/a/c/".
std::string cleanUrlPath(const std::string& path) {
  std::vector<std::string> parts;
  std::stringstream in(path);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the top is dropped, so "/../../x" gives "/x" and the path cannot climb above its
      // start.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string clean;
  for (const auto& p : parts) clean += "/" + p;
  if (clean.empty()) return "/";
  // The closing slash must survive, because the file handler redirects a folder address without
  // one; losing it here would redirect the client forever.
  if (path.size() > 1 && path.back() == '/') clean += "/";
  return clean;
}

// The prefix must not be empty, since its last character is read. A prefix of "/ui" mounts a
// redirect from "/ui" to "/ui/" and then the files below "/ui/"; "/" or a prefix that already ends
// in a slash gets just the files.
void FileServer(Server::ApiServer& router, std::string prefix, fs::path folder) {
  if (prefix.find_first_of("{}*") != std::string::npos)
    throw Plix10::Services::Fault("FileServer does not permit any URL parameters.");
  if (prefix != "/" && prefix.back() != '/') {
    const std::string bare = prefix;
    router.getRaw(regexEscaped(bare),
                  [bare](const Server::ApiRequest&, httplib::Response& response) { redirect(response, bare + "/"); });
    prefix += "/";
  }
  std::error_code error;
  // Links in the root are resolved once here. Targets are resolved too, so a root reached through
  // a link would otherwise never match its own files.
  const fs::path root = fs::weakly_canonical(fs::absolute(folder), error);
  router.getRaw(regexEscaped(prefix) + "(.*)",
                [prefix, root](const Server::ApiRequest& request, httplib::Response& response) {
                  const std::string& path = request.http.path;
                  if (suspiciousTarget(request.http.target, path)) {
                    notFound(response);
                    return;
                  }
                  // With prefix "/ui/", the path "/ui/css/../app.js" gives "/app.js" here and
                  // "/ui/app.js" as the requested address below.
                  const std::string relative = cleanUrlPath("/" + path.substr(prefix.size()));
                  const std::string requested = prefix + relative.substr(1);
                  std::error_code error;
                  // Follows links, so the check below judges where the file really lies. Missing
                  // paths are accepted at this point, which is why existence is tested separately.
                  const fs::path target = fs::weakly_canonical(root / relative.substr(1), error);
                  if (error || !inside(root, target) || !fs::exists(target, error)) {
                    notFound(response);
                    return;
                  }
                  // The length test keeps the subtraction from wrapping on short paths;
                  // "/index.html" has 11 characters. "/ui/index.html" is sent to "/ui/", where the
                  // index is served directly, so there is no loop.
                  if (requested.size() >= 11 && requested.compare(requested.size() - 11, 11, "/index.html") == 0) {
                    redirect(response, "./");
                    return;
                  }
                  if (fs::is_directory(target, error)) {
                    // Without the slash, relative links in the page would resolve against the
                    // parent folder. "/ui/css" is redirected to "css/", which the browser reads as
                    // "/ui/css/".
                    if (requested.back() != '/') {
                      redirect(response, fs::path(requested).filename().string() + "/");
                      return;
                    }
                    const fs::path index = target / "index.html";
                    // The index can itself be a link, so it is resolved and checked again. If it
                    // leads outside the root or is no regular file, the folder is listed instead.
                    const fs::path resolved = fs::weakly_canonical(index, error);
                    if (!error && inside(root, resolved) && fs::is_regular_file(resolved, error))
                      sendFile(resolved, response);
                    else
                      listing(target, response);
                    return;
                  }
                  // Turns away pipes, sockets and devices, where opening or reading could block
                  // the handler.
                  if (!fs::is_regular_file(target, error)) {
                    notFound(response);
                    return;
                  }
                  sendFile(target, response);
                });
}

}  // namespace Trevo::Gui
