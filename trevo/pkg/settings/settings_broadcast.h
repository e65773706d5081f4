// The process-wide broadcast of settings records. Publishing puts a record
// into the broadcast's own queue of 100 places; its delivery thread hands
// each record to every listener without waiting, and a listener whose queue
// is full at that moment is dropped and its queue closed: it learns that it
// fell behind when its queue yields nothing.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "trevo/pkg/settings/bounded_queue.h"
#include "trevo/pkg/settings/settings.h"

namespace Trevo::Settings {

using SettingsQueue = BoundedQueue<Settings>;

class SettingsBroadcast {
 public:
  static constexpr size_t kRoom = 100;

  SettingsBroadcast();
  ~SettingsBroadcast();
  SettingsBroadcast(const SettingsBroadcast&) = delete;
  SettingsBroadcast& operator=(const SettingsBroadcast&) = delete;

  // Waits only while the broadcast's own queue is full.
  void publish(Settings settings);
  void subscribe(std::shared_ptr<SettingsQueue> listener);
  // Unregisters the listener and closes its queue.
  void unsubscribe(const std::shared_ptr<SettingsQueue>& listener);
  // Closes every listener's queue; later records go nowhere.
  void close();

 private:
  void deliver();

  SettingsQueue incoming_{kRoom};
  std::mutex mutex_;
  std::vector<std::shared_ptr<SettingsQueue>> listeners_;
  std::thread delivery_;
};

// The broadcast of this process.
SettingsBroadcast& UpdateSettingsBroadcast();

}  // namespace Trevo::Settings
