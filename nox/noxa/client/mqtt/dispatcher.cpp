/*
 * Runs message handlers on one worker thread fed by a queue. deliver() appends and wakes run(),
 * which takes the oldest message, copies the handlers whose filters match its topic and calls them
 * one after another. One mutex guards the queue, the handler list and the stop flag.
 */
#include "nox/noxa/client/mqtt/dispatcher.h"

#include <mosquitto.h>

namespace Nox::Mqtt {

Dispatcher::Dispatcher(Client& client) : client_(client), thread_([this] { run(); }) {}

Dispatcher::~Dispatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Dispatcher::setHandler(const std::string& filter, MessageHandler handler) {
  std::lock_guard lock(mutex_);
  for (auto& [known, current] : handlers_) {
    if (known == filter) {
      current = std::move(handler);
      return;
    }
  }
  handlers_.emplace_back(filter, std::move(handler));
}

void Dispatcher::removeHandler(const std::string& filter) {
  std::lock_guard lock(mutex_);
  std::erase_if(handlers_, [&](const auto& entry) { return entry.first == filter; });
}

void Dispatcher::deliver(Message message) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
  }
  changed_.notify_all();
}

void Dispatcher::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // Stopping wins over queued messages: those still waiting are dropped.
    if (stopping_) return;
    Message message = std::move(queue_.front());
    queue_.pop_front();
    std::vector<MessageHandler> matching;
    for (const auto& [filter, handler] : handlers_) {
      bool matches = false;
      if (mosquitto_topic_matches_sub(filter.c_str(), message.topic.c_str(), &matches) == MOSQ_ERR_SUCCESS && matches &&
          handler)
        matching.push_back(handler);
    }
    // Handlers run unlocked, so one may call deliver() or setHandler() without a deadlock; the
    // copies stay valid if an entry is removed meanwhile.
    lock.unlock();
    for (const auto& handler : matching) handler(client_, message);
    lock.lock();
  }
}

}  // namespace Nox::Mqtt
