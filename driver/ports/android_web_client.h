// The HTTP client of the Android build: the hosting application's Java
// client does the networking; this class hands it the request and reads
// its answer. One worker thread posts, while another may cancel at any time.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "driver/ports/web_client.h"
#include "driver/utils/threading/mutex.h"

namespace Plix10::Utils::Java {
class ObjectWrapper;
}

namespace Plix10::Web {

inline constexpr const char* WebClientClass = "ru/quen/vkd10/plix/web/WebClient";
inline constexpr const char* RequestClass = "ru/quen/vkd10/plix/web/Request";
inline constexpr const char* ResponseClass = "ru/quen/vkd10/plix/web/Response";

class AndroidWebClient : public WebClient {
 public:
  static constexpr const char* TAG = "WebClient";

  AndroidWebClient();
  ~AndroidWebClient() override;

  // A new Java client each time, in place of the one before; false when
  // the application has no client class (or there is no Java at all).
  bool init() override;
  // Code -1 with an empty body when the application lacks the request or
  // response class or its post gives no answer; error 2 once cancelled, or
  // with the Java exception's text when the post failed.
  Response postJson(const std::string& host, const std::string& path, const Request& request, bool secure) override;
  void cancel() override;
  // Aborts the Java client's work without marking this client cancelled.
  void close();

 private:
  std::unique_ptr<Utils::Java::ObjectWrapper> client_;
  // Written by the cancelling thread while the posting thread reads it.
  std::atomic<bool> cancelled_{false};
  // init and close; postJson stays outside, so that cancel reaches a post
  // under way.
  std::unique_ptr<Utils::Threading::Mutex> mutex_;
};

}  // namespace Plix10::Web
