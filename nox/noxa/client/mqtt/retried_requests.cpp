// Requests that wait for a platform answer (registration and verification
// with retries): one loop per application, woken by the answer's hand-over.
#include "nox/noxa/bus/topics.h"
#include "nox/noxa/client/mqtt/listener.h"
#include "nox/noxa/client/mqtt/models/registration.h"
#include "nox/noxa/helpers/agent_helpers.h"

namespace Nox::Mqtt {

using Plix10::Services::Context;
using Plix10::Services::errorText;

// The one-slot answer queue of a retried request. A hand-over never blocks
// and never lands in a queue whose request has finished.
struct Listener::PendingAnswer {
  explicit PendingAnswer(const Context& life) : wake(Context::withCancel(life)) {}

  bool put() {
    std::lock_guard lock(mutex);
    if (closed || answered) return false;
    answered = true;
    wake.cancel();
    return true;
  }
  bool take() {
    std::lock_guard lock(mutex);
    return answered;
  }
  void close() {
    std::lock_guard lock(mutex);
    closed = true;
  }

  std::mutex mutex;
  // Ends the current wait when the answer comes.
  Context wake;
  bool answered = false;
  bool closed = false;
};

void Listener::callHandlerWithRetry(const std::string& busName, BusinessAppHandler handler,
                                    const Bus::BusinessApp& request) {
  const std::string key = busName + ":" + (request.AppUID.empty() ? request.ID : request.AppUID);
  auto answer = std::make_shared<PendingAnswer>(life_);
  {
    std::lock_guard lock(activeMutex_);
    if (activeRequests_->Load(key).second) {
      if (auto entry = log_.Warn(); entry.enabled())
        entry.msgf("Запрос %s для приложения %s уже выполняется, пропускаем дублирующий запрос", busName.c_str(),
                   key.c_str());
      return;
    }
    activeRequests_->Store(key, true);
    pending_->Store(key, answer);
  }

  // No limit on attempts: the loop ends with an answer or with the listener.
  for (int attempt = 0;; ++attempt) {
    const auto wait = Helpers::RetryTimeout(attempt);
    (this->*handler)(request);
    if (options_.time->sleep(wait, answer->wake)) {
      if (auto entry = log_.Error(); entry.enabled()) entry.msgf("таймаут ожидания ответа в %s", busName.c_str());
      continue;
    }
    break;
  }

  answer->close();
  // A hand-over has already released the key, and a new request for the
  // same application may hold it by now: only this loop's own claim goes.
  std::lock_guard lock(activeMutex_);
  if (pending_->Load(key).first == answer) release(key);
}

void Listener::release(const std::string& key) {
  pending_->Delete(key);
  activeRequests_->Delete(key);
}

void Listener::handOverAnswer(const std::string& busName, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    if (id.empty()) continue;
    const std::string key = busName + ":" + id;
    std::lock_guard lock(activeMutex_);
    auto [answer, found] = pending_->Load(key);
    if (!found) continue;
    // The answered request is over from here on, so a request for the same
    // application that follows the answer is served, not dropped as a
    // duplicate of a loop that is only leaving.
    if (answer->put()) release(key);
    return;
  }
}

MessageHandler Listener::answerWrapper(const std::string& busName, bool verification, MessageHandler handler) {
  return [this, busName, verification, handler = std::move(handler)](Client& client, const Message& message) {
    std::vector<std::string> ids;
    Plix10::Services::Error error;
    if (verification) {
      auto decoded = Models::appVerifyResponseFromJson(message.payload);
      if (decoded && !decoded->Result.empty()) ids = {decoded->Result.front().AppUID};
      error = decoded.error();
    } else {
      auto decoded = Models::appRegResponseFromJson(message.payload);
      if (decoded && !decoded->Result.empty()) ids = {decoded->Result.front().TemporaryID, decoded->Result.front().ID};
      error = decoded.error();
    }
    if (error) {
      if (auto entry = log_.Error(); entry.enabled())
        entry.msgf("Ошибка парсинга ответа в топкие %s: %s", busName.c_str(), errorText(error).c_str());
      // The handler is not called, but a gateway waiting for a
      // verification still gets its empty answer rather than a time-out.
      if (verification) eb_->Publish(Bus::Topics::kVerifyResponse, Bus::BusinessApp{});
      return;
    }
    handOverAnswer(busName, ids);
    handler(client, message);
  };
}

}  // namespace Nox::Mqtt
