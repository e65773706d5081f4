/*
 * Posts JSON through libcurl's multi interface, so that another thread can end a transfer in
 * progress. postJson sets up one easy handle, publishes its multi handle in wakeUp_ and alternates
 * between perform and poll until the transfer ends or cancelled_ is set. cancel sets that flag and
 * then wakes the poll, with mutex_ guarding the shared handle. A failed transfer is logged and
 * gives a default Response, while a cancelled one throws error 2.
 */
#include "driver/ports/linux_web_client.h"

#include <cstdlib>
#include <map>
#include <memory>

#include <curl/curl.h>

#include "driver/logging/logger.h"
#include "driver/utils/encodings.h"
#include "driver/utils/exception.h"

namespace Plix10::Web {

namespace {

constexpr int kErrorNoConnection = 2;  // LIBPLIX_ERROR_NO_CONNECTION
// An answer body is a short acknowledgement; a larger one is not kept.
constexpr size_t kMaxAnswerBytes = 1024 * 1024;
// Upper limit of one poll, after which the loop checks cancelled_ again even without a wake-up.
constexpr int kPollSliceMs = 1000;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

bool globalInit() {
  // A static's initialiser runs once even with concurrent callers; later calls get the stored
  // result.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

std::mutex& localMapMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::string, int>& localMap() {
  static std::map<std::string, int> map;
  return map;
}

// Keys have the form "host:port"; 0 means that no mapping exists.
int localPortFor(const std::string& host, int port) {
  std::lock_guard lock(localMapMutex());
  auto found = localMap().find(host + ":" + std::to_string(port));
  return found == localMap().end() ? 0 : found->second;
}

size_t keepAnswer(char* data, size_t size, size_t count, void* target) {
  auto* body = static_cast<std::string*>(target);
  const size_t bytes = size * count;
  // Returning fewer bytes than were offered makes libcurl fail the transfer. With 1048000 bytes
  // kept, a chunk of 1000 would pass the limit of 1048576, so the post ends with code -1 rather
  // than a shortened body.
  if (body->size() + bytes > kMaxAnswerBytes) return 0;  // ends the transfer
  body->append(data, bytes);
  return bytes;
}

void logNoAnswer(const wchar_t* reason) {
  // The host is a deployment value and stays out of the log; the reason
  // is libcurl's generic text, which names no host.
  Logger::instance().error(LinuxWebClient::TAG, L"Запрос не получил ответа: %ls", reason);
}

void logNoAnswer(CURLcode code) { logNoAnswer(Utils::Encodings::utf8_to_wstr(curl_easy_strerror(code)).c_str()); }

}  // namespace

LinuxWebClient::~LinuxWebClient() { cancel(); }

bool LinuxWebClient::init() { return globalInit(); }

void LinuxWebClient::mapToLocalForTesting(const std::string& host, int port, int localPort) {
  std::lock_guard lock(localMapMutex());
  const std::string key = host + ":" + std::to_string(port);
  if (localPort == 0) {
    localMap().erase(key);
  } else {
    localMap()[key] = localPort;
  }
}

void LinuxWebClient::cancel() {
  // The flag is set before the handle is looked at: a post that has not yet published its handle
  // sees the flag in its loop condition. Nothing resets it, so the client stays cancelled.
  cancelled_ = true;
  std::lock_guard lock(mutex_);
  if (wakeUp_) curl_multi_wakeup(static_cast<CURLM*>(wakeUp_));
}

Response LinuxWebClient::postJson(const std::string& host, const std::string& path, const Request& request,
                                  bool secure) {
  if (cancelled_) throw Utils::Exception(kErrorNoConnection, L"");
  if (!globalInit()) {
    logNoAnswer(L"libcurl не инициализирован");
    return {};
  }
  Easy easy(curl_easy_init());
  Multi multi(curl_multi_init());
  if (!easy || !multi) {
    logNoAnswer(L"libcurl не создал запрос");
    return {};
  }
  CURL* e = easy.get();
  const int port = secure ? 443 : 80;
  const std::string url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path;
  std::string answer;
  List headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  List connectTo;
  if (const int local = localPortFor(host, port)) {
    const std::string rule = host + ":" + std::to_string(port) + ":127.0.0.1:" + std::to_string(local);
    connectTo.reset(curl_slist_append(nullptr, rule.c_str()));
    curl_easy_setopt(e, CURLOPT_CONNECT_TO, connectTo.get());
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  }
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_POST, 1L);
  // libcurl does not copy the body, so the request has to outlive the transfer. The explicit size
  // lets a body contain zero bytes.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_USERAGENT, kClientIdentification);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, kRequestTimeoutMs);
  // Keeps libcurl from using signals for time-outs, which would be unsuitable in a process with
  // several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // A redirect is returned as its own status, such as 302, and is not followed.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Verification is set here rather than trusted to the build's defaults.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  const char* certificates = std::getenv("SSL_CERT_FILE");
  // When the variable is unset or empty, libcurl keeps its default roots.
  if (certificates && *certificates) curl_easy_setopt(e, CURLOPT_CAINFO, certificates);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &keepAnswer);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &answer);

  curl_multi_add_handle(multi.get(), e);
  {
    std::lock_guard lock(mutex_);
    wakeUp_ = multi.get();
  }
  int running = 1;
  while (!cancelled_) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK || running == 0) break;
    curl_multi_poll(multi.get(), nullptr, 0, kPollSliceMs, nullptr);
  }
  {
    std::lock_guard lock(mutex_);
    // Cleared under the mutex before the multi handle is destroyed, so cancel cannot wake a freed
    // handle.
    wakeUp_ = nullptr;
  }
  // Stays a failure when no completion message is found, for example after perform itself failed.
  CURLcode result = CURLE_FAILED_INIT;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  }
  curl_multi_remove_handle(multi.get(), e);
  // Checked before the result, so a cancel wins even over a transfer that has just finished.
  if (cancelled_) throw Utils::Exception(kErrorNoConnection, L"");
  if (result != CURLE_OK) {
    logNoAnswer(result);
    return {};
  }
  long status = -1;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  return Response(static_cast<int>(status), std::move(answer));
}

}  // namespace Plix10::Web
