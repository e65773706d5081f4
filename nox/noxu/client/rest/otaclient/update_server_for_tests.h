// A real update server for the tests of the update service: HTTPS on
// 127.0.0.1 with a test CA (trusted through SSL_CERT_FILE), the application
// list, downloads that honour Range, and every request logged. Header-only,
// so that only test programs carry it.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "services/testkit/scripted_server.h"
#include "services/testkit/test_ca.h"

namespace Nox::Noxu::Testing {

using Plix10::Services::Testing::CannedAnswer;
using Plix10::Services::Testing::RecordedRequest;

inline const char* const kApplicationsPath = "/api/v1.2/applications";

class UpdateServer {
 public:
  explicit UpdateServer(const std::filesystem::path& folder)
      : certificates_(Plix10::Services::Testing::makeTestCertificates(folder / "ca")),
        server_(std::make_unique<Plix10::Services::Testing::ScriptedServer>(certificates_)) {
    ::setenv("SSL_CERT_FILE", certificates_.caCertificate.c_str(), 1);
  }

  std::string baseUrl() const { return server_->baseUrl(); }
  std::string url(const std::string& path) const { return baseUrl() + path; }
  Plix10::Services::Testing::ScriptedServer& server() { return *server_; }

  void list(std::vector<CannedAnswer> answers) { server_->script("GET", kApplicationsPath, std::move(answers)); }

  // The file at path; a Range "bytes=N-" gets 206 and the rest from N
  // (the HTTP library cuts the range and adds Content-Range), or 416 past
  // the end.
  void file(const std::string& path, std::string bytes, size_t pieceSize = 0,
            std::chrono::milliseconds piecePause = {}) {
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    server_->handle("GET", path, [=](const RecordedRequest& request) {
      CannedAnswer answer;
      answer.body = *shared;
      answer.contentType = "application/octet-stream";
      answer.pieceSize = pieceSize;
      answer.piecePause = piecePause;
      const std::string range = request.header("Range");
      if (range.starts_with("bytes=")) {
        answer.status = 206;
        if (std::stoull(range.substr(6)) >= shared->size()) {
          answer.status = 416;
          answer.body.clear();
        }
      }
      return answer;
    });
  }

  std::vector<RecordedRequest> requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> found;
    for (auto& request : server_->requests())
      if (request.path == path) found.push_back(request);
    return found;
  }

 private:
  Plix10::Services::Testing::TestCertificates certificates_;
  std::unique_ptr<Plix10::Services::Testing::ScriptedServer> server_;
};

}  // namespace Nox::Noxu::Testing
