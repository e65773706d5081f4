// What a browser on another machine sends the web-GUI service, which listens
// on every interface: the "Authorization" header, the content type and the
// body of a request. The input is the header's value, a line feed, the
// content type, a line feed, and the body. The header goes through the
// remote access rule with a GUI password set: a request passes only with
// that password and is refused 401 otherwise. The body goes through the
// decoding the routes use (a JSON object or an error, then its text
// members) and through the passing on of a sibling's task page (JSON out).
#include <cstdint>
#include <string>

#include <httplib.h>

#include "fuzz_support.h"
#include "services/platform/json_reader.h"
#include "trevo/cmd/gui/api/body_decoding.h"
#include "trevo/cmd/gui/api/gui_password.h"
#include "trevo/cmd/gui/api/gui_records.h"
#include "trevo/cmd/gui/api/remote_access.h"

namespace {

constexpr char kPassword[] = "Пароль-1";

const std::filesystem::path& dataDir() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path = Plix10::Fuzz::scratch().path() / "gui";
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    if (Trevo::Gui::storeGuiPassword(path, kPassword)) Plix10::Fuzz::fail("the GUI password is stored");
    return path;
  }();
  return folder;
}

std::string nextLine(std::string& rest) {
  const size_t end = rest.find('\n');
  std::string line = rest.substr(0, end);
  rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string rest(reinterpret_cast<const char*>(data), size);
  const std::string authorization = nextLine(rest);
  const std::string contentType = nextLine(rest);
  const std::string& body = rest;

  const auto password = Trevo::Gui::basicPassword(authorization);
  httplib::Request request;
  request.method = "POST";
  request.path = "/api/v1/login";
  request.headers.emplace("Authorization", authorization);
  request.headers.emplace("Content-Type", contentType);
  request.body = body;
  httplib::Response response;
  static const Trevo::Server::ApiAccessCheck check = Trevo::Gui::remoteAccessCheck(dataDir());
  const bool refused = check(request, "192.0.2.7", response);
  if (refused != (password != std::string(kPassword)))
    Plix10::Fuzz::fail("only the GUI password lets a remote peer in");
  if (refused && response.status != 401) Plix10::Fuzz::fail("a remote peer without the password is asked for it");

  const auto decoded = Trevo::Gui::decodeBody(contentType, body);
  if (decoded.ok()) {
    if (!decoded->isObject()) Plix10::Fuzz::fail("a decoded body is an object");
    for (const char* name : {"url", "login", "password", "server_url"}) {
      std::string text;
      (void)Trevo::Gui::readText(*decoded, name, text);
    }
  }
  const auto page = Trevo::Gui::reencodeTaskPage(body);
  if (page.ok() && !Plix10::Services::parseJsonStrict(*page).ok()) Plix10::Fuzz::fail("a task page passed on is JSON");
  return 0;
}
