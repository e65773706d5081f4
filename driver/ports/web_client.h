// The driver's small HTTP client: it posts one JSON document and brings
// back the status and the body. The monitoring collector is its user; one
// client serves one worker thread, while another thread may cancel it.
#pragma once

#include <memory>
#include <string>

#include "driver/version.h"

namespace Plix10::Web {

// The driver's name and version as the client identifies itself.
inline constexpr const char* kClientIdentification = "QUEN VKD10/" PLIX10_VERSION_STRING;

struct Request {
  std::string body;  // UTF-8 JSON
};

struct Response {
  Response() = default;
  Response(int code, std::string body) : code(code), body(std::move(body)) {}

  int code = -1;  // the HTTP status; -1 when no answer was obtained
  std::string body;
};

class WebClient {
 public:
  virtual ~WebClient() = default;

  // False when the platform's client cannot be used; the caller then sends
  // nothing. Called before each postJson.
  virtual bool init() = 0;
  // POST to host:443 over HTTPS when `secure`, else to host:80 over HTTP.
  // A request that gets no HTTP answer returns code -1; a cancelled client
  // fails with driver error 2.
  virtual Response postJson(const std::string& host, const std::string& path, const Request& request, bool secure) = 0;
  // From any thread: aborts a post in progress at once and fails later ones.
  virtual void cancel() = 0;

  // The client of this platform, owned by the caller.
  static std::unique_ptr<WebClient> create();
};

}  // namespace Plix10::Web
