/*
 * Fans records out from one incoming queue to the listeners' queues on a single delivery thread.
 * mutex_ guards the listener list, and closing the incoming queue is what ends the thread.
 */
#include "trevo/pkg/settings/settings_broadcast.h"

#include <algorithm>

namespace Trevo::Settings {

SettingsBroadcast::SettingsBroadcast() : delivery_([this] { deliver(); }) {}

SettingsBroadcast::~SettingsBroadcast() {
  // Must come before the join: take() yields nothing only once the queue is closed and drained.
  close();
  delivery_.join();
}

void SettingsBroadcast::publish(Settings settings) { incoming_.put(std::move(settings)); }

void SettingsBroadcast::subscribe(std::shared_ptr<SettingsQueue> listener) {
  std::lock_guard lock(mutex_);
  // Checked under mutex_, which close() takes after closing incoming_: a late listener is either
  // closed here or found in the list there, never left waiting.
  if (incoming_.closed()) {
    listener->close();
    return;
  }
  listeners_.push_back(std::move(listener));
}

void SettingsBroadcast::unsubscribe(const std::shared_ptr<SettingsQueue>& listener) {
  std::lock_guard lock(mutex_);
  std::erase(listeners_, listener);
  listener->close();
}

void SettingsBroadcast::close() {
  incoming_.close();
  std::lock_guard lock(mutex_);
  for (const auto& listener : listeners_) listener->close();
  listeners_.clear();
}

void SettingsBroadcast::deliver() {
  while (auto settings = incoming_.take()) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [&](const std::shared_ptr<SettingsQueue>& listener) {
      // Each listener gets its own copy; returning true drops the listener from the list.
      if (listener->tryPut(*settings)) return false;
      listener->close();
      return true;
    });
  }
}

SettingsBroadcast& UpdateSettingsBroadcast() {
  static SettingsBroadcast broadcast;
  return broadcast;
}

}  // namespace Trevo::Settings
