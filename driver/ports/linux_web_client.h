// The HTTP client of the Linux build, on libcurl. Certificates and host
// names are verified against the system's roots, or against the file that
// SSL_CERT_FILE names; a request that gets no HTTP answer comes back as code
// -1 with its reason in the log, never as an exception.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "driver/ports/web_client.h"

namespace Plix10::Web {

class LinuxWebClient : public WebClient {
 public:
  static constexpr const char* TAG = "WebClient";
  static constexpr long kConnectTimeoutMs = 10000;
  static constexpr long kRequestTimeoutMs = 30000;

  LinuxWebClient() = default;
  ~LinuxWebClient() override;

  bool init() override;
  Response postJson(const std::string& host, const std::string& path, const Request& request, bool secure) override;
  void cancel() override;

  // Test seam: connections meant for host:port go to 127.0.0.1:localPort
  // instead, while the host name stays the one sent and verified. A port of
  // 0 removes the mapping. Process-wide; the product never calls it.
  static void mapToLocalForTesting(const std::string& host, int port, int localPort);

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;        // guards wakeUp_
  void* wakeUp_ = nullptr;  // the multi handle of the post in progress
};

}  // namespace Plix10::Web
